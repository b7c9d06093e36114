// What the outputs ask of the encoders, and how the encoders and file writers fail. Any thread.
#pragma once

#include <QSize>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace vellmore::media {

enum class VideoCodec { h264, hevc };

// The trade between delay, bit-rate discipline and processor time.
enum class EncodingPurpose {
    live, // constant bit rate, which may be changed while encoding
    recording, // a high average bit rate, for little processor time
    sharing, // constant quality, not in real time; the bit rate is a ceiling
};

struct VideoEncoding {
    VideoCodec codec = VideoCodec::h264;
    EncodingPurpose purpose = EncodingPurpose::recording;
    QSize size;
    int fps = 30;
    std::int64_t bitRate = 0;
    int keyFrameSeconds = 2;
};

// Thrown by the encoders and writers. The message is fit to be shown.
class EncodingError : public std::runtime_error {
public:
    explicit EncodingError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// Whether this machine, as busy as it is now, can encode that many pixels a second as HEVC in real time.
bool canEncodeHevcLive(double pixelsPerSecond);

// The rule behind `canEncodeHevcLive` where there is no hardware encoder.
bool softwareHevcFits(double pixelsPerSecond, double idleCores);

// Tries the hardware encoders now, so that the first output does not wait for it. May take a second.
void probeEncoders();

} // namespace vellmore::media
