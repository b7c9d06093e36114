// Publishes the program to one destination for the length of a live: connects, reconnects after a loss, and says how it is
// doing. It runs on threads of its own. start() and stop() are for the main thread; the rest is for any, and never waits.
#pragma once

#include "base/AudioBlock.h"
#include "base/VideoFrame.h"
#include "model/Destination.h"
#include "platform/media/RtmpPublisher.h"

#include <optional>

namespace vellmore {

struct StreamOptions {
    double retrySeconds = 3;
    media::RtmpLink link;
};

class StreamSession {
public:
    struct State {
        enum class Kind { reconnecting, failed, connecting, live, stopped };

        Kind kind = Kind::connecting;
        QString text; // for the user; only `reconnecting` and `failed` have one

        static State reconnecting(const QString& text) { return {Kind::reconnecting, text}; }
        static State failed(const QString& text) { return {Kind::failed, text}; }
        static State connecting() { return {Kind::connecting}; }
        static State live() { return {Kind::live}; }
        static State stopped() { return {Kind::stopped}; }
        bool operator==(const State&) const = default;
    };

    struct Stats {
        int kbps = 0;
        bool congested = false;
        int dropped = 0; // frames, since the session began
        bool operator==(const Stats&) const = default;
    };

    StreamSession(const DestinationConfig& config, const QString& key, int fps, const StreamOptions& options = {});
    // Ends the stream without a report, and returns at once: the stream's threads end by themselves, and from then on call
    // neither `onState` nor a stop's completion.
    ~StreamSession();

    Platform platform() const { return m_config.platform; }
    CanvasFormat format() const { return m_config.format; }
    // The size to render at, against the canvas. Smaller outputs take the canvas and scale it down themselves.
    double pictureScale() const;

    // Set before start(). Called once for each change, in order, never on the main thread.
    std::function<void(const State&)> onState;

    // Once only: a new live gets new sessions.
    void start();
    // Returns at once. Within a few seconds `stopped` is reported, then `completion` runs on that same thread; it must not
    // own the session. Neither comes once the session is gone.
    void stop(std::function<void()> completion = {});

    // The frame's own time stamps it.
    void push(const Frame& video);
    void push(const Sound& audio, HostTime time);

    // Nothing before the first attempt, between two attempts, and after the stop.
    std::optional<Stats> stats() const;

private:
    class Cycle;

    const DestinationConfig m_config;
    const std::shared_ptr<Cycle> m_cycle;
};

} // namespace vellmore
