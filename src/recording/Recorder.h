// Writes the program to movie files, one for each format and caption variant, with an optional WAV file beside them.
// start() and stop() are for the main thread. The append functions are for the render and sound threads and never wait: each
// file has a queue of its own.
#pragma once

#include "base/AudioBlock.h"
#include "base/Files.h"
#include "base/SerialQueue.h"
#include "base/VideoFrame.h"
#include "model/CanvasFormat.h"
#include "platform/media/Encoding.h"

#include <atomic>
#include <span>

namespace vellmore {

class Recorder {
public:
    // Frames that may wait for one file; further ones are skipped.
    static constexpr int maxPendingFrames = 8;
    // In the order of the mix bus's stems.
    static QStringList stemNames();

    struct Options {
        std::vector<CanvasFormat> formats;
        int fps = 30;
        bool wav = false;
        bool cleanCopy = false; // a second file for each format, without captions
        bool stems = false;
        QString label = "Enregistrement"; // names the folder
        double scale = 1;
        // By default HEVC where the machine can keep up with it, and otherwise H.264.
        std::optional<media::VideoCodec> codec;
    };

    Recorder();
    // Finishes the files of a recording that still runs.
    ~Recorder();

    // Set before start(). Called on a file's queue, once for each file that cannot be written or finished, also after stop().
    std::function<void(const QString&)> onFailure;

    // Only while no recording runs.
    [[nodiscard]] Failure start(const Options& options);
    // `completion` runs on the main thread once the files of this recording, and of every earlier one, are finished. So a stop
    // while idle waits for whatever is still being written.
    void stop(std::function<void()> completion = {});

    // The frame's own time stamps it.
    void append(const Frame& video, CanvasFormat format, bool clean);
    void append(const Sound& audio, HostTime time);
    // A null block leaves its track silent.
    void appendStems(std::span<const Sound> stems, HostTime time);

    int skippedFrames() const { return m_skipped; }
    // Of the last start, also after its stop. Main thread.
    const std::optional<QString>& folder() const { return m_folder; }

private:
    class Track;
    class WavFile;
    struct Files;

    std::unique_ptr<Files> openFiles(const Options& options, const QString& basePath) const;

    std::mutex m_mutex; // guards m_files; held while posting, so nothing reaches a file after its stop
    std::unique_ptr<Files> m_files;
    std::atomic<int> m_skipped = 0;
    std::optional<QString> m_folder;
    SerialQueue m_finishQueue{"korvi.recorder.finish"};
};

} // namespace vellmore
