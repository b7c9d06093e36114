// A video file played against a clock. A thread of its own decodes a few pictures ahead, so that asking for the current one
// never waits for the disk or the decoder. Any thread.
#pragma once

#include "platform/media/MediaFile.h"

#include <condition_variable>
#include <deque>
#include <thread>

namespace vellmore {

class VideoPlayback {
public:
    enum class Mode {
        // Starts with the first call of frame(), and holds its place while nobody asks for pictures.
        loop,
        // Starts at restart(), keeps strictly to the clock, and ends on its last picture.
        once
    };

    // A file that cannot be read gives no picture, and is tried again every few seconds.
    VideoPlayback(QString path, Mode mode);
    ~VideoPlayback();

    // Plays from the beginning, which falls at `now`.
    void restart(HostTime now);
    // The picture due at `now`, or the one before when the decoder is behind. Null only before the first.
    Frame frame(HostTime now);

private:
    void decode(const std::stop_token& stop);
    bool playThrough(VideoDecoder& decoder, const std::stop_token& stop);

    const QString m_path;
    const Mode m_mode;

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<DecodedFrame> m_ahead; // their times run on from one round of a loop to the next
    Frame m_current;
    std::optional<HostTime> m_start;
    bool m_mustRewind = false;
    double m_roundStart = 0;

    std::jthread m_thread;
};

} // namespace vellmore
