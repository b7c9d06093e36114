// Keeps the last half minute of one canvas format on disk, in short segments, and saves it as a movie on request without
// encoding it again. Any thread: every call returns at once, and its work runs on the buffer's queue in call order.
#pragma once

#include "base/AudioBlock.h"
#include "base/SerialQueue.h"
#include "base/VideoFrame.h"
#include "model/CanvasFormat.h"

#include <atomic>

namespace vellmore {

namespace media {
struct Segment;
class SegmentWriter;
} // namespace media

class ReplayBuffer {
public:
    static constexpr double keepSeconds = 30;

    // Empties that folder of the support folder.
    explicit ReplayBuffer(const QString& folderName = "Replay");
    // Waits for a save under way.
    ~ReplayBuffer();

    void start(CanvasFormat format, int fps);
    // Forgets all that was kept.
    void stop();
    bool isRunning() const { return m_isRunning; }

    // The frame's own time stamps it. What the encoder cannot keep up with is dropped.
    void append(const Frame& video);
    void append(const Sound& audio, HostTime time);
    // Waits until all that was appended is encoded.
    void flush() { m_queue.sync(); }

    // `completion` learns, never on the main thread, whether the whole movie was written.
    void save(const QString& path, std::function<void(bool)> completion);

private:
    using Segments = std::vector<std::shared_ptr<const media::Segment>>;

    void write(const std::function<void(media::SegmentWriter&)>& step);
    void openWriter();
    void keep(std::shared_ptr<const media::Segment> segment);
    void forgetAll();

    const QString m_folder;
    std::atomic<bool> m_isRunning = false;
    std::atomic<int> m_pendingFrames = 0;

    // On m_queue only.
    std::optional<CanvasFormat> m_format; // nothing while stopped
    int m_fps = 30;
    std::unique_ptr<media::SegmentWriter> m_writer;
    Segments m_finished; // oldest first

    SerialQueue m_exportQueue{"korvi.replay.export"};
    SerialQueue m_queue{"korvi.replay"};
};

} // namespace vellmore
