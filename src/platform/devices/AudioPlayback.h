// Plays 48 kHz stereo through PipeWire: to the user's default output, or as a node described by
// the caller. It follows the output's clock and comes back after a restart of the server.
#pragma once

#include "base/AudioBlock.h"
#include "platform/devices/PipeWire.h"

namespace vellmore::pipewire {

class AudioPlayback {
public:
    struct Options {
        std::string name;
        /// Seconds kept in hand, beyond one cycle of the graph, against a late writer.
        double cushion = 0.02;
        /// Added to the stream's own. With a "media.class" it is not connected to any output.
        Properties properties = {};
    };

    explicit AudioPlayback(Options options);
    ~AudioPlayback();

    /// From one thread at a time; never waits. What nobody is there to play is dropped.
    void write(const AudioBlock& block);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vellmore::pipewire
