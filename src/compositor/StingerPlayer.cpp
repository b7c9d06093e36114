#include "compositor/StingerPlayer.h"

#include "base/AppPaths.h"
#include "base/Files.h"
#include "compositor/Geometry.h"
#include "platform/devices/AudioPlayback.h"
#include "platform/media/VideoPlayback.h"

#include <cmath>

namespace vellmore {

struct StingerPlayer::Clip {
    Clip(const QString& path, bool hasAudio)
        : video(path, VideoPlayback::Mode::once)
        , sound(hasAudio ? AudioDecoder::open(path) : nullptr)
    {
        if (sound)
            output.emplace(pipewire::AudioPlayback::Options{.name = "Vellmore Live Stinger", .cushion = 0.04});
    }

    VideoPlayback video;
    std::unique_ptr<AudioDecoder> sound;
    std::optional<pipewire::AudioPlayback> output;
};

StingerPlayer::StingerPlayer(std::function<HostTime()> now)
    : m_now(std::move(now))
{
}

StingerPlayer::~StingerPlayer()
{
    ++m_run;
}

QString StingerPlayer::folder()
{
    return AppPaths::supportFolder("Stingers");
}

void StingerPlayer::load(const std::optional<QString>& name, Loaded done)
{
    if (name == m_file) {
        if (m_waiting.empty())
            done(m_duration);
        else
            m_waiting.push_back(std::move(done));
        return;
    }

    m_file = name;
    m_loading.renew();
    m_waiting = {std::move(done)};
    ++m_run;
    if (!name) {
        finishLoading(nullptr, 0);
        return;
    }
    const auto finish =
        m_loading.onMain([this](const std::shared_ptr<Clip>& clip, double duration) { finishLoading(clip, duration); });
    m_queue.post([name, finish] {
        const QString path = safeFile(folder(), *name);
        const std::optional<MediaInfo> info = probeMedia(path);
        finish(info ? std::make_shared<Clip>(path, info->hasAudio) : nullptr, info ? info->duration : 0.0);
    });
}

void StingerPlayer::finishLoading(std::shared_ptr<Clip> clip, double duration)
{
    {
        const std::lock_guard guard(m_lock);
        m_clip.swap(clip);
    }
    m_duration = std::isfinite(duration) ? duration : 0;
    for (const Loaded& done : std::exchange(m_waiting, {}))
        done(m_duration);
}

void StingerPlayer::play()
{
    const std::lock_guard guard(m_lock);
    if (!m_clip)
        return;
    m_clip->video.restart(m_now());
    if (m_clip->sound)
        m_queue.post([this, clip = m_clip, run = ++m_run] { playSound(*clip, run); });
}

gfx::Picture StingerPlayer::frame(QSizeF size)
{
    const std::lock_guard guard(m_lock);
    return m_clip ? place(gfx::Picture(m_clip->video.frame(m_now())), {{}, size}, Placement::fill) : gfx::Picture();
}

void StingerPlayer::playSound(Clip& clip, int run)
{
    constexpr int blockFrames = AudioBlock::sampleRate / 100;
    // Silence pushes the end of the sound through the output's cushion.
    constexpr int trailingBlocks = 10;
    clip.sound->seek(0);
    auto due = std::chrono::steady_clock::now();
    for (int silentBlocks = 0; silentBlocks < trailingBlocks && run == m_run;) {
        const auto block = AudioBlock::make(blockFrames);
        if (clip.sound->read(block->samples()) == 0)
            ++silentBlocks;
        clip.output->write(*block);
        due += std::chrono::nanoseconds(block->duration());
        std::this_thread::sleep_until(due);
    }
}

} // namespace vellmore
