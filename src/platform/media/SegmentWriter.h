// Encodes a program without a break into a row of short movie files, any run of which can be joined again without
// encoding and without a seam in the sound. One thread at a time.
#pragma once

#include "base/AudioBlock.h"
#include "base/VideoFrame.h"
#include "platform/media/Encoding.h"

#include <functional>
#include <memory>
#include <vector>

namespace vellmore::media {

// One piece of the program. It begins with a key frame. Its file is deleted with its last holder.
struct Segment {
    Segment() = default;
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;
    ~Segment();

    QString path;
    bool complete = false; // false when the file could not be written
    double start = 0; // seconds since the writer's first frame
    double end = 0;
    double soundStart = 0; // the file's sound begins at this time, a little off the picture's start
    int packets = 0;
};
using SegmentPtr = std::shared_ptr<const Segment>;

class SegmentWriter {
public:
    struct Settings {
        VideoEncoding video;
        int soundBitRate = 0;
        double segmentSeconds = 5;
        std::function<QString()> nextPath;
        std::function<void(SegmentPtr)> onSegment; // called for every segment that ends, complete or not
    };

    // This and the members throw `EncodingError` when an encoder fails; a failing file only spoils its segment.
    explicit SegmentWriter(Settings settings);
    // Discards the open segment.
    ~SegmentWriter();

    // Sound from before the first frame is ignored.
    void writeVideo(const Frame& frame);
    void writeSound(const AudioBlock& block, HostTime time);
    // Ends the open segment with the last frame written; the next frame begins another.
    void cut();

private:
    class Parts;
    std::unique_ptr<Parts> m_parts;
};

// Copies the last `seconds` of consecutive segments into one QuickTime movie. Throws `EncodingError`, and leaves no
// file, when there is nothing to copy or a piece of that stretch is lost. Any thread.
void joinSegments(const std::vector<SegmentPtr>& segments, double seconds, const QString& path);

} // namespace vellmore::media
