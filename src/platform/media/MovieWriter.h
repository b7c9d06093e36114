// The files of a recording: a QuickTime movie written in fragments, which plays up to its last fragment whatever
// happens to the program and is only named once it holds one, and a WAV file. One thread at a time. Every member may throw
// `EncodingError`; after that the file is left playable as far as it got, and the writer is of no further use.
#pragma once

#include "base/AudioBlock.h"
#include "base/VideoFrame.h"
#include "platform/media/Encoding.h"

#include <memory>
#include <vector>

namespace vellmore::media {

class MovieWriter {
public:
    struct SoundTrack {
        int bitRate = 0;
        QString name;
        bool enabled = true; // players leave a disabled track silent unless it is chosen
    };

    // Every key frame begins a fragment.
    MovieWriter(const QString& path, const VideoEncoding& video, const std::vector<SoundTrack>& soundTracks);
    ~MovieWriter();

    // The movie begins with its first frame; earlier sound is ignored.
    void writeVideo(const Frame& frame);
    void writeSound(std::size_t soundTrack, const AudioBlock& block, HostTime time);
    bool hasFrames() const;
    void finish();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// Stereo, 24 bits. Past 4 GB the file becomes RF64.
class WavWriter {
public:
    explicit WavWriter(const QString& path);
    ~WavWriter();

    void write(const AudioBlock& block);
    void finish();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace vellmore::media
