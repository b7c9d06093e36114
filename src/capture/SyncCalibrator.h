// Measures how much later than the sound the camera's picture arrives, from a few claps: a sharp peak in the one, a fast
// movement that stops dead in the other. start() and finish() run on the main thread, the rest on any.
#pragma once

#include "base/AudioBlock.h"
#include "base/Files.h"
#include "base/VideoFrame.h"

#include <thread>

namespace vellmore {

class SyncCalibrator {
public:
    struct Result {
        Failure failure; // a whole sentence
        double delayMs = 0; // negative when the picture comes first
        int claps = 0;
    };
    struct Sample {
        double time = 0;
        double level = 0;
    };

    // Listens to the microphone track or to the main one, and watches the frames that `camera` gives from another thread.
    void start(bool fromMic, std::function<Frame()> camera = {});
    Result finish();

    // Both are ignored unless a measurement runs.
    void addAudio(const Sound& sound, bool fromMic);
    void addPicture(const VideoFrame& frame);

private:
    std::mutex m_mutex;
    bool m_isRunning = false;
    bool m_fromMic = false;
    std::vector<Sample> m_peaks;
    std::vector<Sample> m_motion;
    std::vector<std::uint8_t> m_lastThumbnail;
    std::jthread m_watcher;
};

} // namespace vellmore
