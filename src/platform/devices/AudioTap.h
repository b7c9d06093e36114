// Listens to chosen nodes of the PipeWire graph (a device, or all that an application plays) and
// delivers their sum as 48 kHz stereo. Made and destroyed on any thread but those of its callbacks.
//
// The tap makes its own links instead of asking the session manager for a target. So it can never
// be moved to another source, it hears several streams at once, it reaches JACK clients, and what
// it listens to keeps playing to the user.
#pragma once

#include "base/AudioBlock.h"
#include "platform/devices/PipeWire.h"

namespace vellmore::pipewire {

class AudioTap {
public:
    static constexpr int blockFrames = 480;

    struct Status {
        bool hasServer = false;
        bool isRefused = false;
        bool isAttached = false;
        std::string description; ///< Of the first node listened to.
        int processID = 0;

        bool operator==(const Status&) const = default;
    };

    struct Callbacks {
        /// Loop thread: is this node to be heard?
        std::function<bool(const Node&)> wants;
        /// Loop thread: at first, then at each change.
        std::function<void(const Status&)> onStatus;
        /// The tap's own thread: `blockFrames` frames at a time.
        std::function<void(const Sound&)> onBlock;
    };

    AudioTap(std::string name, Callbacks callbacks);
    /// No callback runs once this has returned.
    ~AudioTap();

    /// Asks `wants` again, and reports the status even if it is the same.
    void refresh();
    /// Blocks lost because `onBlock` was too slow.
    uint64_t overruns() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// A microphone, a line input or another program's virtual source.
bool isAudioSource(const Node& node);
/// Sound played by an application, through PipeWire, PulseAudio, ALSA or JACK.
bool isApplicationSound(const Node& node);

/// Which output port of `node` feeds which side of a stereo tap.
struct TapRoute {
    const Port* port;
    bool left;
    bool right;
};
std::vector<TapRoute> tapRoutes(const Graph& graph, const Node& node);

} // namespace vellmore::pipewire
