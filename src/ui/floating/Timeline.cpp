#include "ui/floating/Timeline.h"

#include "base/Text.h"

namespace vellmore::ui {
namespace {

constexpr qint64 blinkMilliseconds = 500;
/// Well within a blink, so that a late tick never skips one.
constexpr double tickSeconds = 0.125;

} // namespace

QString shortElapsed(const std::optional<QDateTime>& since, const QDateTime& now)
{
    const qint64 seconds = std::max<qint64>(since.value_or(now).msecsTo(now) / 1000, 0);
    return seconds >= 3600 ? formatText("%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60)
                           : formatText("%d:%02d", seconds / 60, seconds % 60);
}

Timeline::Timeline(Scheduler& scheduler)
    : m_now(scheduler.date())
    , m_tick(scheduler.every(tickSeconds, [this, &scheduler] { m_now = scheduler.date(); }))
{
}

bool Timeline::isLit() const
{
    return m_now().toMSecsSinceEpoch() / blinkMilliseconds % 2 == 0;
}

} // namespace vellmore::ui
