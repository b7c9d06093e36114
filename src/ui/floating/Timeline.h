// The clock of the floating windows' blinking lights and running times. Main thread.
#pragma once

#include "base/Clock.h"
#include "base/Published.h"

namespace vellmore::ui {

/// "9:05", or "1:00:00" from one hour on. A missing or future start reads as zero.
QString shortElapsed(const std::optional<QDateTime>& since, const QDateTime& now);

/// Views that read it follow it. Unlike the engine's `now`, it keeps its pace while the settings are open.
class Timeline {
public:
    explicit Timeline(Scheduler& scheduler);

    /// On for half a second, then off for half a second.
    bool isLit() const;
    QString elapsed(const std::optional<QDateTime>& since) const { return shortElapsed(since, m_now()); }

private:
    Published<QDateTime> m_now;
    Timer m_tick;
};

} // namespace vellmore::ui
