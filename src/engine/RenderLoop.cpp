#include "engine/RenderLoop.h"

#include "base/SerialQueue.h"
#include "platform/threads/ThreadPriority.h"

#include <cmath>

namespace vellmore {

bool FramePacer::frameArrived(double now, double interval)
{
    constexpr double longestGap = 1;
    constexpr double smoothing = 0.1;
    constexpr double tolerance = 0.12;

    const double gap = now - std::exchange(m_lastArrival, now);
    if (gap > 0 && gap < longestGap)
        m_averageGap = m_averageGap == 0 ? gap : std::lerp(m_averageGap, gap, smoothing);
    if (m_pending || std::abs(m_averageGap - interval) / interval >= tolerance)
        return false;
    m_pending = true;
    m_lastDriven = now;
    return true;
}

double FramePacer::drivenUntil(double interval) const
{
    return m_lastDriven + 1.5 * interval;
}

RenderLoop::RenderLoop(Job job)
    : m_job(std::move(job))
{
}

void RenderLoop::start(int fps)
{
    stop();
    {
        const std::lock_guard lock(m_lock);
        m_interval = 1.0 / fps;
    }
    m_thread = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

void RenderLoop::stop()
{
    m_thread = {};
}

void RenderLoop::cameraFrameArrived()
{
    const std::lock_guard lock(m_lock);
    if (m_pacer.frameArrived(hostSeconds(), m_interval))
        m_wake.notify_one();
}

RenderStatistics RenderLoop::takeStatistics()
{
    const std::lock_guard lock(m_lock);
    return std::exchange(m_statistics, {});
}

void RenderLoop::run(std::stop_token stop)
{
    nameThisThread("korvi.render");
    threads::raisePriority(threads::Started::ordinary);
    std::unique_lock lock(m_lock);
    m_lastStart = 0; // a pause between two runs is no stall
    for (double due = hostSeconds();;) {
        const std::chrono::duration<double> wait(due - hostSeconds());
        const bool cameraDriven = m_wake.wait_for(lock, stop, wait, [this] { return m_pacer.isPending(); });
        if (stop.stop_requested())
            return;
        // Cleared before the render rather than after it: a camera frame that comes meanwhile is shown next, not lost.
        m_pacer.rendered();
        const double start = hostSeconds();
        // A late render is followed by the next at once, but time that is lost for good is not made up for.
        due = cameraDriven ? m_pacer.drivenUntil(m_interval) : std::max(due + m_interval, start);
        lock.unlock();
        const Frame camera1 = m_job();
        lock.lock();
        record(start, hostSeconds() - start, camera1);
    }
}

void RenderLoop::record(double start, double seconds, const Frame& camera1)
{
    if (m_lastStart > 0)
        m_statistics.longestGapMs = std::max(m_statistics.longestGapMs, (start - m_lastStart) * 1000);
    m_lastStart = start;
    const std::uint64_t serial = camera1 ? camera1->serial() : 0;
    ++m_statistics.ticks;
    m_statistics.worstMs = std::max(m_statistics.worstMs, seconds * 1000);
    m_statistics.slow += seconds > m_interval;
    m_statistics.repeats += camera1 && serial == m_lastCameraFrame;
    m_lastCameraFrame = serial;
}

} // namespace vellmore
