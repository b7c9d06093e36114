// Encodes pictures that come at an uneven pace, and carries on in software when a graphics device fails.
// Private to this folder; one thread at a time.
#pragma once

#include "platform/media/EncoderBackends.h"

#include <optional>
#include <vector>

namespace vellmore::media {

class VideoEncoder {
public:
    // `sink` gets the packets, stamped in `videoTimeBase`. Every member may throw `EncodingError`.
    VideoEncoder(const VideoEncoding& encoding, PacketSink sink, std::optional<EncoderBackend> backend = {});

    const TrackFormat& format() const { return m_format; }
    QSize size() const { return m_encoding.size; }

    // `seconds` counts from the output's first picture.
    void encode(FramePtr picture, double seconds);
    void setBitRate(std::int64_t bitRate);
    // Hands over the pictures still inside the encoder. One may go on afterwards, from a key frame.
    void drain();

private:
    void open();
    void submit(const AVFrame& picture, std::int64_t pts);
    void deliver(PacketPtr packet);
    std::int64_t stampFor(double seconds);
    bool takeKeyFrameTurn(std::int64_t pts);

    VideoEncoding m_encoding;
    PacketSink m_sink;
    EncoderBackend m_backend;
    CodecPtr m_encoder;
    TrackFormat m_format;
    std::int64_t m_frameTicks;
    std::optional<std::int64_t> m_lastPts;
    std::optional<std::int64_t> m_lastKeyPts;
    int m_framesSinceKey = 0;
    // Set once a reopened encoder has other parameter sets than the container was given.
    std::vector<std::uint8_t> m_inlineHeaders;
    bool m_headersChanged = false;
};

} // namespace vellmore::media
