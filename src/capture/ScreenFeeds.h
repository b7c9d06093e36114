// The two ways to the pictures of a screen source: asking the X server, and asking the desktop portal. Both are made on the
// main thread and report there; their newest frame may be read on any thread.
#pragma once

#include "base/MainThread.h"
#include "base/VideoFrame.h"
#include "model/SceneElements.h"
#include "platform/desktop/ScreenCastSession.h"

#include <atomic>
#include <optional>
#include <thread>

namespace vellmore {

class VideoStream;

// Why there is no picture, or nothing once there is one.
using ReportStatus = std::function<void(const std::optional<QString>&)>;

class LatestFrame {
public:
    Frame get() const;
    void set(Frame frame);

private:
    mutable std::mutex m_mutex;
    Frame m_frame;
};

std::uint32_t displayIDOf(const QString& connector);

class X11Feed {
public:
    X11Feed(ScreenSource source, int fps, LatestFrame& latest, ReportStatus report);

    void setFrameRate(int fps) { m_fps = fps; }

private:
    void run(const std::stop_token& stop, const ReportStatus& report);

    const ScreenSource m_source;
    std::atomic<int> m_fps;
    LatestFrame& m_latest;
    Lifetime m_lifetime;
    std::jthread m_thread;
};

class PortalFeed {
public:
    PortalFeed(const ScreenSource& source, int fps, Scheduler& scheduler, LatestFrame& latest, ReportStatus report);
    ~PortalFeed();

    // Stops the pictures and keeps the user's consent. False when there is none to keep.
    bool pause();
    // Also the way to another frame rate.
    void resume(int fps);

private:
    void ask();
    void started(const ScreenCastSession::Cast& cast);
    void ended(ScreenCastSession::Ending ending);
    void streamLost();
    void closeStream();

    const ScreenCastSession::Kind m_kind;
    const QString m_tokenKey;
    Scheduler& m_scheduler;
    LatestFrame& m_latest;
    const ReportStatus m_report;
    int m_fps;
    enum class State { asking, sharing, ended } m_state = State::asking;
    bool m_isPaused = false;
    Timer m_retry;
    Lifetime m_streamEvents;
    std::unique_ptr<ScreenCastSession> m_session;
    std::unique_ptr<VideoStream> m_stream;
};

} // namespace vellmore
