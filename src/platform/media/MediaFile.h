// Reading video and sound files: what they hold, their pictures and their samples. These calls wait for the disk and
// decode, so they belong on a worker thread; one thread at a time per object.
#pragma once

#include "base/VideoFrame.h"

#include <optional>
#include <span>

namespace vellmore {

struct MediaInfo {
    double duration = 0; // seconds; 0 when the file does not say
    QSize videoSize; // upright, in square pixels; empty without a video (cover art is none)
    double frameRate = 0;
    bool hasAudio = false;
    QString title;
    QString artist;
    QString album;
};

// Nothing when the file is missing, or is not a video or a sound.
std::optional<MediaInfo> probeMedia(const QString& path);

struct DecodedFrame {
    Frame frame;
    double time = 0; // seconds from the start of the file
    double duration = 0;
};

// Gives a file's pictures in order: upright, in square pixels, with their transparency.
class VideoDecoder {
public:
    // Null when the file has no video that can be read.
    static std::unique_ptr<VideoDecoder> open(const QString& path);
    ~VideoDecoder();

    const MediaInfo& info() const;
    // Nothing at the end. Damaged stretches are passed over.
    std::optional<DecodedFrame> next();
    // The next picture will be the one shown at that time.
    bool seek(double seconds);

private:
    struct State;
    explicit VideoDecoder(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

// Gives a file's sound as AudioBlock has it: 48 kHz stereo floats, interleaved.
class AudioDecoder {
public:
    // Null when the file has no sound that can be read.
    static std::unique_ptr<AudioDecoder> open(const QString& path);
    ~AudioDecoder();

    const MediaInfo& info() const;
    // Returns the number of frames (pairs of samples) written: fewer than fit only at the end. The rest is left alone.
    int read(std::span<float> samples);
    bool seek(double seconds);
    // Of the next sample, in seconds.
    double position() const;

private:
    struct State;
    explicit AudioDecoder(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace vellmore
