#include "capture/CameraRules.h"

#include <algorithm>
#include <cmath>

namespace vellmore {
namespace {

constexpr double fluidRate = 24;
constexpr double rateTolerance = 1.01; // 29.97 is as good as 30
constexpr QSize highDefinition(1280, 720);
constexpr QSize canvas(1920, 1080);

constexpr double firstFramePatience = 6;
constexpr double stallPatience = 3;
constexpr double slowPatience = 5;
constexpr double slowShare = 0.6;
constexpr double secondsToForgive = 120;

bool covers(QSize size, QSize other)
{
    return size.width() >= other.width() && size.height() >= other.height();
}

// Greater is better. A fluid picture comes first, but a sharp one comes before sixty frames a second.
auto meritOf(const VideoMode& mode, int fps, bool isThrifty)
{
    const double rate = mode.frames == 0 ? fluidRate : mode.rate();
    const double usefulRate = std::min<double>(rate * rateTolerance, fps);
    const int area = mode.size.width() * mode.size.height();
    const bool isLargeEnough = covers(mode.size, isThrifty ? highDefinition : canvas);
    const bool isWide = mode.size.width() * 9 == mode.size.height() * 16;
    const bool isCompressed = mode.encoding == PixelEncoding::mjpeg;
    return std::tuple(std::min(usefulRate, fluidRate), covers(mode.size, highDefinition), std::lround(usefulRate), isWide,
        isLargeEnough, isLargeEnough ? -area : area, -std::lround(std::abs(rate - fps)), isCompressed == isThrifty,
        -std::abs(rate - fps));
}

} // namespace

VideoMode bestCameraMode(const std::vector<VideoMode>& modes, int fps, bool isThrifty)
{
    return std::ranges::max(modes, {}, [&](const VideoMode& mode) { return meritOf(mode, fps, isThrifty); });
}

void CameraWatchdog::cameraOpened(double now)
{
    m_lastCheck = m_lastFrame = m_lastGoodRate = m_lastBadRate = now;
    m_hasDelivered = false;
}

CameraWatchdog::Verdict CameraWatchdog::check(double now, int frames, double expectedRate)
{
    const double elapsed = now - std::exchange(m_lastCheck, now);
    if (frames == 0)
        return now - m_lastFrame >= (m_hasDelivered ? stallPatience : firstFramePatience) ? Verdict::stalled : Verdict::fine;
    m_lastFrame = now;
    // The period in which the first frame came says nothing of the rate.
    if (!std::exchange(m_hasDelivered, true) || frames >= slowShare * expectedRate * elapsed) {
        m_lastGoodRate = now;
        // A camera that only keeps up in its thrifty mode stays in it.
        if (now - m_lastBadRate >= secondsToForgive && !wantsThriftyMode())
            m_repairs = 0;
        return Verdict::fine;
    }
    m_lastBadRate = now;
    if (now - m_lastGoodRate < slowPatience || m_repairs >= mostRepairs)
        return Verdict::fine;
    ++m_repairs;
    return Verdict::tooSlow;
}

} // namespace vellmore
