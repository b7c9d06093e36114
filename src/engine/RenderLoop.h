// Decides when the program is rendered, on the thread "korvi.render": on a strict timer, or on each frame of camera 1 while
// that camera keeps the output's pace, so that no frame of it is shown twice or skipped.
#pragma once

#include "base/VideoFrame.h"
#include "live/Health.h"

#include <condition_variable>
#include <thread>

namespace vellmore {

// Times are in seconds. Not locked: the loop guards it.
class FramePacer {
public:
    // True when this camera frame shall drive a render.
    bool frameArrived(double now, double interval);
    // When the timer may render again, should the camera have stopped.
    double drivenUntil(double interval) const;
    bool isPending() const { return m_pending; }
    void rendered() { m_pending = false; }

private:
    double m_lastArrival = 0;
    double m_averageGap = 0;
    double m_lastDriven = 0;
    bool m_pending = false;
};

class RenderLoop {
public:
    // Renders once, and gives the frame of camera 1 that it used.
    using Job = std::function<Frame()>;

    explicit RenderLoop(Job job);
    ~RenderLoop() { stop(); }

    // Starts, or changes the rate. Main thread, like stop().
    void start(int fps);
    // Returns once the render under way has ended.
    void stop();

    // From camera 1's thread.
    void cameraFrameArrived();
    RenderStatistics takeStatistics();

private:
    void run(std::stop_token stop);
    void record(double start, double seconds, const Frame& camera1);

    const Job m_job;
    std::mutex m_lock;
    std::condition_variable_any m_wake;
    double m_interval = 1;
    FramePacer m_pacer;
    RenderStatistics m_statistics;
    std::uint64_t m_lastCameraFrame = 0;
    double m_lastStart = 0;
    std::jthread m_thread;
};

} // namespace vellmore
