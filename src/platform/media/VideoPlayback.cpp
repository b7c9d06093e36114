#include "platform/media/VideoPlayback.h"

#include "base/SerialQueue.h"

namespace vellmore {
namespace {

constexpr std::size_t picturesAhead = 5;
constexpr std::chrono::seconds retryDelay{2};
// A loop that is further behind than this resumes where it was, rather than race to catch up.
constexpr double longestLag = 0.25;
// The caller's ticks jitter. Were a video of the same rate in step with them, each tick would fall on the very edge between
// two pictures, and show now one, now the other.
constexpr double headStart = 0.008;

} // namespace

VideoPlayback::VideoPlayback(QString path, Mode mode)
    : m_path(std::move(path))
    , m_mode(mode)
    , m_thread([this](const std::stop_token& stop) { decode(stop); })
{
}

VideoPlayback::~VideoPlayback() = default;

void VideoPlayback::restart(HostTime now)
{
    const std::lock_guard lock(m_mutex);
    if (m_current) { // Otherwise the first pictures are still waiting.
        m_ahead.clear();
        m_current.reset();
        m_mustRewind = true;
        m_wake.notify_all();
    }
    m_start = now;
}

Frame VideoPlayback::frame(HostTime now)
{
    const std::lock_guard lock(m_mutex);
    if (m_mode == Mode::loop && !m_ahead.empty() && (!m_start || toSeconds(now - *m_start) > m_ahead.front().time + longestLag))
        m_start = now - toHostTicks(m_ahead.front().time);
    while (m_start && !m_ahead.empty() && m_ahead.front().time <= toSeconds(now - *m_start) + headStart) {
        m_current = std::move(m_ahead.front().frame);
        m_ahead.pop_front();
        m_wake.notify_all();
    }
    return m_current;
}

void VideoPlayback::decode(const std::stop_token& stop)
{
    nameThisThread("korvi.video");
    while (!stop.stop_requested()) {
        const auto decoder = VideoDecoder::open(m_path);
        bool hasPlayed = false;
        while (decoder && playThrough(*decoder, stop)) {
            hasPlayed = true;
            if (!decoder->seek(0))
                break;
        }
        std::unique_lock lock(m_mutex);
        if (!hasPlayed)
            m_wake.wait_for(lock, stop, retryDelay, [] { return false; });
    }
}

// Returns when the file should be read again from its beginning; false when it gave no picture, or at the end of playback.
bool VideoPlayback::playThrough(VideoDecoder& decoder, const std::stop_token& stop)
{
    std::optional<double> firstTime;
    double length = 0;
    std::unique_lock lock(m_mutex, std::defer_lock);
    for (;;) {
        std::optional<DecodedFrame> picture = decoder.next();
        lock.lock();
        if (!picture && !firstTime)
            return false;
        const auto canGoOn = [&] { return m_mustRewind || (picture ? m_ahead.size() < picturesAhead : m_mode == Mode::loop); };
        if (!m_wake.wait(lock, stop, canGoOn) || stop.stop_requested())
            return false;
        if (m_mustRewind || !picture) {
            m_roundStart = std::exchange(m_mustRewind, false) ? 0 : m_roundStart + length;
            return true;
        }
        firstTime = firstTime.value_or(picture->time);
        const double time = picture->time - *firstTime;
        length = std::max(length, time + picture->duration);
        m_ahead.push_back({std::move(picture->frame), m_roundStart + time, picture->duration});
        lock.unlock();
    }
}

} // namespace vellmore
