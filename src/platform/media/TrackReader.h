// One track of a file, demuxed and decoded: what the video and the sound decoders have in common. For this folder's .cpp
// files only; one thread at a time per object.
#pragma once

#include "platform/media/FFmpegHandles.h"
#include "platform/media/MediaFile.h"

namespace vellmore::ffmpeg {

// How a track's pictures must be turned to stand upright: flipped top to bottom first, then rotated.
struct Orientation {
    bool isFlipped = false;
    int clockwiseDegrees = 0;

    static Orientation of(const AVStream& stream);
    QSize applied(QSize size) const { return clockwiseDegrees % 180 == 0 ? size : size.transposed(); }
};

QSize inSquarePixels(QSize size, AVRational pixelAspect);

class TrackReader {
public:
    static std::optional<TrackReader> open(const QString& path, AVMediaType type);

    const MediaInfo& info() const { return m_info; }
    const AVStream& stream() const { return *m_stream; }
    AVRational pixelAspect() const;

    // Good until the next call; null at the end.
    const AVFrame* next();
    std::optional<double> timeOf(const AVFrame& frame) const;
    // Goes to the last point before that time from which the track can be decoded.
    bool seekBefore(double seconds);

private:
    void feed();
    double startTime() const;

    InputPtr m_input;
    AVStream* m_stream = nullptr;
    CodecPtr m_codec;
    PacketPtr m_packet{av_packet_alloc()};
    FramePtr m_frame{av_frame_alloc()};
    MediaInfo m_info;
};

} // namespace vellmore::ffmpeg
