// The main thread gives orders under the deck's lock; the deck's thread carries them out and says what it did.
#include "audio/AlbumPlayer.h"

#include "audio/Dsp.h"
#include "base/Text.h"
#include "platform/devices/AudioPlayback.h"
#include "platform/media/MediaFile.h"

#include <QFileInfo>

namespace vellmore {
namespace {

constexpr int blockFrames = 480;
constexpr double restartAfterSeconds = 3;
constexpr double monitorCushion = 0.08;
// After a longer wait for the disk, the music goes on from where it was rather than rush to catch up.
constexpr HostTime longestCatchUp = hostTicksPerSecond / 12;

} // namespace

class AlbumPlayer::Deck {
public:
    Deck(const AlbumPlayer& player, std::function<void()> changed)
        : m_player(player)
        , m_changed(std::move(changed))
    {
    }

    // These need `mutex`.
    void load(std::optional<int> wanted)
    {
        index = wanted && *wanted >= 0 && *wanted < std::ssize(tracks) ? wanted : std::nullopt;
        isPlaying = isPlaying && index;
        playedFrames = 0;
        ++m_loads;
    }

    void wake()
    {
        if (isPlaying && !m_thread.joinable())
            m_thread = std::jthread([this](const std::stop_token& stop) { run(stop); });
        m_wake.notify_one();
    }

    std::mutex mutex;
    std::vector<Track> tracks;
    std::optional<int> index;
    bool isPlaying = false;
    std::int64_t playedFrames = 0;
    std::optional<QString> problem;
    float volume = 1;
    float ducking = 1;
    std::unique_ptr<pipewire::AudioPlayback> headphones;

private:
    void run(const std::stop_token& stop)
    {
        nameThisThread("korvi.album");
        HostTime time = 0;
        std::unique_lock lock(mutex);
        // One more block follows a pause, to fade out in.
        while (m_wake.wait(lock, stop, [this] { return isPlaying || m_gain > 0; }) && !stop.stop_requested()) {
            const auto block = AudioBlock::make(blockFrames);
            fill(*block, lock);
            dsp::rampGain(block->samples(), m_gain, isPlaying ? volume * ducking : 0);
            m_gain = isPlaying ? volume * ducking : 0;
            block->time = time = hostTime() - time > longestCatchUp ? hostTime() : time;
            if (headphones)
                headphones->write(*block);

            lock.unlock();
            if (m_player.onBuffer)
                m_player.onBuffer(block);
            time += block->duration();
            std::this_thread::sleep_for(std::chrono::nanoseconds(time - hostTime()));
            lock.lock();
        }
    }

    // One track runs into the next without a gap. The lock is let go for all that touches the disk.
    void fill(AudioBlock& block, std::unique_lock<std::mutex>& lock)
    {
        std::span<float> missing = block.samples();
        while (index && !missing.empty()) {
            const int loads = m_loads;
            const QString path = tracks[*index].path;
            lock.unlock();
            if (std::exchange(m_opened, loads) != loads)
                m_decoder = AudioDecoder::open(path);
            const int frames = m_decoder ? m_decoder->read(missing) : 0;
            missing = missing.subspan(2 * std::size_t(frames));
            lock.lock();
            if (loads != m_loads)
                continue;
            playedFrames += frames;
            if (missing.empty())
                break;
            if (playedFrames == 0)
                problem = L("Impossible de lire « %@ ».", tracks[*index].title);
            load(*index + 1);
            m_changed();
        }
        std::ranges::transform(block.samples(), block.samples().begin(), dsp::sane);
    }

    const AlbumPlayer& m_player;
    std::function<void()> m_changed;
    std::condition_variable_any m_wake;
    int m_loads = 0;

    // The deck's thread alone.
    int m_opened = -1;
    std::unique_ptr<AudioDecoder> m_decoder;
    float m_gain = 0;
    std::jthread m_thread;
};

AlbumPlayer::Track AlbumPlayer::trackFor(const QString& path)
{
    return {.path = path, .title = QFileInfo(path).completeBaseName()};
}

AlbumPlayer::AlbumPlayer()
    : m_deck(std::make_unique<Deck>(*this, m_lifetime.onMain([this] { publish(); })))
{
}

AlbumPlayer::~AlbumPlayer()
{
    m_titleQueue.discardPending();
}

std::optional<QString> AlbumPlayer::currentTitle() const
{
    const std::optional<int> index = current();
    return index && *index < std::ssize(tracks()) ? std::optional(tracks()[*index].title) : std::nullopt;
}

void AlbumPlayer::setTracks(std::vector<Track> list)
{
    {
        const std::scoped_lock lock(m_deck->mutex);
        if (m_deck->index) {
            const Track& loaded = m_deck->tracks[*m_deck->index];
            const auto found = std::ranges::find(list, loaded.id, &Track::id);
            if (found != list.end() && found->path == loaded.path)
                m_deck->index = int(found - list.begin());
            else
                m_deck->load(std::nullopt);
        }
        m_deck->tracks = list;
        m_deck->problem.reset();
    }
    // Titles already read stay, so that the list does not flicker while they are read again.
    for (Track& track : list) {
        if (const auto known = std::ranges::find(tracks(), track.path, &Track::path); known != tracks().end())
            track.title = known->title;
    }
    tracks = std::move(list);
    publish();
    readTitles();
}

void AlbumPlayer::readTitles()
{
    m_titleReading.renew();
    m_titleQueue.discardPending();
    const auto show = m_titleReading.onMain([this](std::size_t index, const QString& title) {
        tracks.update([&](std::vector<Track>& list) { list[index].title = title; });
    });
    for (std::size_t index = 0; index < tracks().size(); ++index) {
        m_titleQueue.post([show, index, path = tracks()[index].path] {
            if (const std::optional<MediaInfo> info = probeMedia(path))
                show(index, info->title.isEmpty() ? trackFor(path).title : info->title);
        });
    }
}

void AlbumPlayer::play(std::optional<int> index)
{
    std::unique_lock lock(m_deck->mutex);
    const int wanted = index.value_or(m_deck->index.value_or(0));
    if (wanted < 0 || wanted >= std::ssize(m_deck->tracks))
        return;
    const bool resumes = wanted == m_deck->index && (!m_deck->isPlaying || !index);
    m_deck->isPlaying = true;
    m_deck->problem.reset();
    if (!resumes)
        m_deck->load(wanted);
    m_deck->wake();
    lock.unlock();
    publish();
}

void AlbumPlayer::pause()
{
    {
        const std::scoped_lock lock(m_deck->mutex);
        m_deck->isPlaying = false;
    }
    publish();
}

void AlbumPlayer::stop()
{
    {
        const std::scoped_lock lock(m_deck->mutex);
        m_deck->load(std::nullopt);
    }
    publish();
}

void AlbumPlayer::next()
{
    std::unique_lock lock(m_deck->mutex);
    if (!m_deck->index) {
        lock.unlock();
        play(0);
        return;
    }
    m_deck->load(*m_deck->index + 1);
    lock.unlock();
    publish();
}

void AlbumPlayer::previous()
{
    if (const std::scoped_lock lock(m_deck->mutex); m_deck->index) {
        const bool restarts = double(m_deck->playedFrames) > restartAfterSeconds * AudioBlock::sampleRate;
        m_deck->load(restarts ? *m_deck->index : std::max(*m_deck->index - 1, 0));
    }
    publish();
}

void AlbumPlayer::setVolume(float gain, bool muted)
{
    const std::scoped_lock lock(m_deck->mutex);
    m_deck->volume = muted ? 0 : gain;
}

void AlbumPlayer::setDucking(float gain)
{
    const std::scoped_lock lock(m_deck->mutex);
    m_deck->ducking = gain;
}

float AlbumPlayer::ducking() const
{
    const std::scoped_lock lock(m_deck->mutex);
    return m_deck->ducking;
}

void AlbumPlayer::setMonitor(bool monitor)
{
    m_monitor = monitor;
    publish();
}

void AlbumPlayer::publish()
{
    std::unique_lock lock(m_deck->mutex);
    const auto [index, playing, trouble] = std::tuple(m_deck->index, m_deck->isPlaying, m_deck->problem);
    lock.unlock();

    // The output is held only while a track is loaded, so that an idle studio lets the sound card sleep.
    if (const bool isHeard = m_monitor && index; isHeard != (m_deck->headphones != nullptr)) {
        const pipewire::AudioPlayback::Options options{"vellmore-music", monitorCushion};
        auto other = isHeard ? std::make_unique<pipewire::AudioPlayback>(options) : nullptr;
        lock.lock();
        m_deck->headphones.swap(other);
        lock.unlock();
    }
    current = index;
    isPlaying = playing;
    problem = trouble;
}

} // namespace vellmore
