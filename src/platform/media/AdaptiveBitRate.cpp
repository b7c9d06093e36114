#include "platform/media/AdaptiveBitRate.h"

#include <algorithm>

namespace vellmore::media {
namespace {

// Below what the link carries, so that the backlog drains.
constexpr double usableShare = 0.75;
// One report never takes off more than this: a hiccup of a second says little about the link.
constexpr double deepestCut = 0.5;
// The rate rises by a tenth of the maximum at a time, which is also its floor. After a congestion it first holds for a
// while, so that a line that stays narrow is not probed again every few seconds; then it climbs a step every two calm
// seconds, and is back at the top 22 s after its floor: a viewer gets the full picture within half a minute of the line
// healing.
constexpr int steps = 10;
constexpr int calmReportsBeforeClimbing = 6;
constexpr int calmReportsPerStep = 2;

} // namespace

AdaptiveBitRate::AdaptiveBitRate(std::int64_t maximum, std::int64_t soundBitRate)
    : m_maximum(maximum)
    , m_soundBitRate(soundBitRate)
    , m_current(maximum)
{
}

std::int64_t AdaptiveBitRate::update(const LinkReport& report)
{
    const std::int64_t step = m_maximum / steps;
    if (report.congested) {
        m_calmReports = 0;
        const auto fitting = std::int64_t(double(report.sentBitRate - m_soundBitRate) * usableShare);
        m_current = std::min(m_current, std::max({fitting, std::int64_t(double(m_current) * deepestCut), step}));
    } else if (++m_calmReports >= calmReportsBeforeClimbing
        && (m_calmReports - calmReportsBeforeClimbing) % calmReportsPerStep == 0) {
        m_current = std::min(m_maximum, m_current + step);
    }
    return m_current;
}

} // namespace vellmore::media
