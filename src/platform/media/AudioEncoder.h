// Encodes stereo blocks as one gapless AAC track that keeps to their clock times, although the sound card's own
// clock drifts and blocks get lost. Private to this folder; one thread at a time.
#pragma once

#include "base/AudioBlock.h"
#include "platform/media/EncodingSupport.h"

#include <array>
#include <vector>

namespace vellmore::media {

class AudioEncoder {
public:
    // `sink` gets the packets, stamped in samples from zero on. Every member may throw `EncodingError`.
    AudioEncoder(int bitRate, PacketSink sink);

    const TrackFormat& format() const { return m_format; }

    // `seconds` is the time of the block's first sample, counted from the output's first picture.
    void encode(const AudioBlock& block, double seconds);
    void finish();

private:
    int samplesToSkip(double seconds, int blockFrames);
    void followClock(double lateness, int blockFrames);
    void appendSilence(std::int64_t frames);
    void encodeWaiting(int atLeast);
    void send(const AVFrame* frame);
    int waiting() const { return int(m_waiting[0].size()); }

    PacketSink m_sink;
    CodecPtr m_encoder;
    TrackFormat m_format;
    ResamplerPtr m_resampler;
    std::array<std::vector<float>, 2> m_waiting;
    std::int64_t m_encodedFrames = 0;
    bool m_started = false;
    double m_averageLateness = 0;
};

} // namespace vellmore::media
