// The sound that captures, the mixer and the outputs hand to one another: always 48 kHz stereo floats, interleaved, so
// whatever brings sound in converts it. Its maker fills it, then shares it as an immutable Sound. Any thread, except
// PipeWire's real-time one.
#pragma once

#include "base/Clock.h"

#include <memory>
#include <span>

namespace vellmore {

class AudioBlock {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    // Silent, from a pool.
    static std::shared_ptr<AudioBlock> make(int frames, HostTime time = 0);

    int frames() const { return m_frames; }
    HostTime duration() const { return m_frames * hostTicksPerSecond / sampleRate; }
    std::span<float> samples() { return {m_samples.get(), std::size_t(m_frames) * channels}; }
    std::span<const float> samples() const { return {m_samples.get(), std::size_t(m_frames) * channels}; }

    HostTime time = 0; // of the first sample

private:
    int m_frames = 0;
    std::shared_ptr<float> m_samples;
};

using Sound = std::shared_ptr<const AudioBlock>;

} // namespace vellmore
