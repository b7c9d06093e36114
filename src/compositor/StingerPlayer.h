// Plays the short video that covers a scene change, with its sound on the default output.
// It lives on the main thread; `play` and `frame` may come from any. Files are read on a queue.
#pragma once

#include "base/MainThread.h"
#include "base/SerialQueue.h"
#include "platform/gfx/Picture.h"

#include <atomic>
#include <optional>

namespace vellmore {

class StingerPlayer {
public:
    /// Takes the video's length in seconds: 0 when there is none, or it cannot be read.
    using Loaded = std::function<void(double)>;

    /// `now` may be called on any thread.
    explicit StingerPlayer(std::function<HostTime()> now = hostTime);
    ~StingerPlayer();

    static QString folder();

    /// Loads a file of `folder()`, or unloads. `done` runs on the main thread, at once when there is nothing to read.
    /// The newest request wins: asking for another file drops the `done` of those still waiting.
    void load(const std::optional<QString>& name, Loaded done);
    double duration() const { return m_duration; }
    const std::optional<QString>& file() const { return m_file; }

    /// From the beginning, every time.
    void play();
    /// The current picture, filling `size`; empty before the first.
    gfx::Picture frame(QSizeF size);

private:
    struct Clip;

    void finishLoading(std::shared_ptr<Clip> clip, double duration);
    void playSound(Clip& clip, int run);

    const std::function<HostTime()> m_now;
    std::optional<QString> m_file;
    double m_duration = 0;
    std::vector<Loaded> m_waiting;
    Lifetime m_loading;

    std::mutex m_lock;
    std::shared_ptr<Clip> m_clip;
    /// The sound stops when this moves on.
    std::atomic<int> m_run = 0;
    SerialQueue m_queue{"korvi.stinger"};
};

} // namespace vellmore
