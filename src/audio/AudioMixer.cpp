// The bus's clock, its six inputs, ducking and the chime. One lock guards it all; effects run outside it.
#include "audio/AudioMixer.h"

#include "audio/Dsp.h"
#include "audio/InputLane.h"
#include "audio/Levels.h"
#include "audio/VoiceEffects.h"
#include "base/SerialQueue.h"
#include "platform/devices/AudioPlayback.h"
#include "platform/threads/ThreadPriority.h"

namespace vellmore {
namespace {

enum Source { mainTrack, micTrack, music, guest, party, crowd, sourceCount };

constexpr int blockFrames = AudioMixer::blockFrames;
constexpr HostTime blockTicks = blockFrames * hostTicksPerSecond / AudioMixer::outputRate;
constexpr float blockSeconds = float(toSeconds(blockTicks));
// After the whole process has been frozen for longer, the bus skips ahead rather than flood the outputs.
constexpr HostTime longestCatchUp = 5 * hostTicksPerSecond;

constexpr float voiceThreshold = 0.01f; // -40 dBFS
constexpr float duckAttack = 0.03f;
constexpr int duckHoldBlocks = 40;
constexpr float duckRelease = 0.5f;
constexpr std::size_t mostDuckingNotes = 256;

constexpr int chimeFrames = AudioMixer::outputRate * 9 / 10;

// Two bell notes a fifth apart, the second struck while the first still rings.
float chimeSample(int frame)
{
    const auto bell = [](float frequency, float age) {
        return age < 0 ? 0 : std::sin(dsp::tau * frequency * age) * std::min(age / 0.005f, 1.f) * std::exp(-5 * age);
    };
    const float time = float(frame) / AudioMixer::outputRate;
    const float ending = std::min(float(chimeFrames - frame) / (0.1f * AudioMixer::outputRate), 1.f);
    return 0.2f * ending * (bell(880, time) + bell(1320, time - 0.18f));
}

struct Input {
    InputLane lane;
    float gain = 1;
    bool isMuted = false;
    float appliedGain = 1; // where the last block's ramp ended
    float peaks[2] = {};
    int soundingBlocks = 0; // left of the hold time
    std::array<float, 2 * blockFrames> samples = {};
    bool hasSound = false;

    void read(HostTime time)
    {
        hasSound = lane.read(samples, time);
        float left = 0;
        float right = 0;
        for (int i = 0, frames = hasSound ? blockFrames : 0; i < frames; ++i) {
            left = std::max(left, std::abs(samples[2 * i]));
            right = std::max(right, std::abs(samples[2 * i + 1]));
        }
        peaks[0] = std::max(peaks[0], left * gain);
        peaks[1] = std::max(peaks[1], right * gain);
        const bool isSounding = std::max(left, right) * gain > voiceThreshold;
        soundingBlocks = isMuted ? 0 : isSounding ? duckHoldBlocks + 1 : std::max(soundingBlocks - 1, 0);
    }

    void applyGain(float ducking)
    {
        const float target = isMuted ? 0 : gain * ducking;
        if (hasSound)
            dsp::rampGain(samples, appliedGain, target);
        appliedGain = target;
    }

    void addTo(AudioBlock& block) const
    {
        if (!hasSound)
            return;
        float* __restrict sum = block.samples().data();
        const float* __restrict own = samples.data();
        for (std::size_t i = 0; i < samples.size(); ++i)
            sum[i] += own[i];
    }
};

struct Track {
    explicit Track(int channels)
        : effects(channels)
    {
    }

    VoiceEffects effects;
    std::mutex monitorMutex;
    std::unique_ptr<pipewire::AudioPlayback> monitor;

    void setMonitored(bool monitored, const char* name)
    {
        if (monitored == (monitor != nullptr))
            return;
        // Made and destroyed outside the lock, which the capture's thread takes for every block.
        auto next = monitored ? std::make_unique<pipewire::AudioPlayback>(pipewire::AudioPlayback::Options{name}) : nullptr;
        const std::scoped_lock lock(monitorMutex);
        monitor.swap(next);
    }
};

} // namespace

struct AudioMixer::Bus {
    Track tracks[2] = {Track(2), Track(1)}; // the microphone is made mono before its effects

    mutable std::mutex mutex;
    Input inputs[sourceCount];
    bool ducks = false;
    bool ducksMain = false;
    float duckedLevel = 1;
    float duckDepth = 0; // from 0, open, to 1, fully lowered
    float musicOwnDucking = 1;
    std::deque<std::pair<HostTime, float>> musicDuckingNotes;
    bool makesStems = false;
    int chimeFrame = chimeFrames;

    std::jthread clock;

    void push(Source source, const AudioBlock& block)
    {
        const std::scoped_lock lock(mutex);
        inputs[source].lane.write(block.samples(), block.time);
    }

    void pushTrack(Source source, const AudioBlock& block)
    {
        const auto copy = AudioBlock::make(block.frames(), block.time);
        const std::span<float> samples = copy->samples();
        std::ranges::transform(block.samples(), samples.begin(), dsp::sane);
        // A microphone on one input of a stereo interface belongs in the middle.
        for (std::size_t i = 0; source == micTrack && i < samples.size(); i += 2)
            samples[i] = samples[i + 1] = (samples[i] + samples[i + 1]) / 2;
        Track& track = tracks[source];
        track.effects.process(*copy);
        if (const std::scoped_lock lock(track.monitorMutex); track.monitor)
            track.monitor->write(*copy);
        push(source, *copy);
    }

    void configure(Source source, double gainDB, bool muted)
    {
        const std::scoped_lock lock(mutex);
        inputs[source].gain = gainOf(gainDB);
        inputs[source].isMuted = muted;
    }

    float takePeak(Source source)
    {
        const std::scoped_lock lock(mutex);
        return std::max(std::exchange(inputs[source].peaks[0], 0), std::exchange(inputs[source].peaks[1], 0));
    }

    void applyGains(HostTime time)
    {
        const bool lowers = ducks && inputs[micTrack].soundingBlocks > 0;
        duckDepth = std::clamp(duckDepth + blockSeconds / (lowers ? duckAttack : -duckRelease), 0.f, 1.f);
        const float ducking = std::pow(duckedLevel, duckDepth);
        for (; !musicDuckingNotes.empty() && musicDuckingNotes.front().first <= time; musicDuckingNotes.pop_front())
            musicOwnDucking = musicDuckingNotes.front().second;

        inputs[mainTrack].applyGain(ducksMain ? ducking : 1);
        inputs[music].applyGain(ducking < musicOwnDucking ? ducking / musicOwnDucking : 1);
        for (const Source source : {micTrack, guest, party, crowd})
            inputs[source].applyGain(1);
    }

    std::shared_ptr<AudioBlock> sum(std::initializer_list<Source> sources, HostTime time) const
    {
        auto block = AudioBlock::make(blockFrames, time);
        for (const Source source : sources)
            inputs[source].addTo(*block);
        return block;
    }

    void addChime(AudioBlock& block)
    {
        for (int i = 0; i < blockFrames && chimeFrame < chimeFrames; ++i) {
            const float sample = chimeSample(chimeFrame++);
            block.samples()[2 * i] += sample;
            block.samples()[2 * i + 1] += sample;
        }
    }
};

AudioMixer::AudioMixer()
    : m_bus(std::make_unique<Bus>())
{
}

AudioMixer::~AudioMixer()
{
    stop();
}

void AudioMixer::start()
{
    if (m_bus->clock.joinable())
        return;
    m_bus->clock = std::jthread([this](const std::stop_token& stop) {
        nameThisThread("korvi.mixer");
        threads::raiseToRealTime();
        for (HostTime time = hostTime() - latency; !stop.stop_requested(); time += blockTicks) {
            const HostTime wait = time + latency - hostTime();
            if (wait < -longestCatchUp)
                time -= wait;
            std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            mixBlock(time);
        }
    });
}

void AudioMixer::stop()
{
    m_bus->clock = {};
}

void AudioMixer::mixBlock(HostTime time)
{
    Bus& bus = *m_bus;
    std::unique_lock lock(bus.mutex);
    for (Input& input : bus.inputs)
        input.read(time);
    bus.applyGains(time);
    auto program = bus.sum({mainTrack, micTrack, music, guest, party, crowd}, time);
    bus.addChime(*program);
    Stems stems;
    if (bus.makesStems) {
        stems = {bus.sum({mainTrack}, time), bus.sum({micTrack}, time), bus.sum({music}, time), bus.sum({guest, party}, time),
            bus.sum({crowd}, time)};
    }
    lock.unlock();

    if (output)
        output(std::move(program));
    if (stems.main && stemsOutput)
        stemsOutput(stems);
}

void AudioMixer::pushMain(const Sound& sound)
{
    m_bus->pushTrack(mainTrack, *sound);
}

void AudioMixer::pushMic(const Sound& sound)
{
    m_bus->pushTrack(micTrack, *sound);
}

void AudioMixer::pushMusic(const Sound& sound)
{
    m_bus->push(music, *sound);
}

void AudioMixer::pushGuest(const Sound& sound)
{
    m_bus->push(guest, *sound);
}

void AudioMixer::pushParty(const Sound& sound)
{
    m_bus->push(party, *sound);
}

void AudioMixer::pushCrowd(const Sound& sound)
{
    m_bus->push(crowd, *sound);
}

void AudioMixer::configureMain(double gainDB, bool muted)
{
    m_bus->configure(mainTrack, gainDB, muted);
}

void AudioMixer::configureMic(double gainDB, bool muted)
{
    m_bus->configure(micTrack, gainDB, muted);
}

void AudioMixer::configureGuest(double gainDB, bool muted)
{
    m_bus->configure(guest, gainDB, muted);
}

void AudioMixer::configureParty(double gainDB, bool muted)
{
    m_bus->configure(party, gainDB, muted);
}

void AudioMixer::configureCrowd(double gainDB, bool muted)
{
    m_bus->configure(crowd, gainDB, muted);
}

void AudioMixer::configureDucking(bool enabled, double amountDB, bool duckMain)
{
    const std::scoped_lock lock(m_bus->mutex);
    m_bus->ducks = enabled;
    m_bus->duckedLevel = gainOf(-std::abs(amountDB));
    m_bus->ducksMain = duckMain;
}

void AudioMixer::noteMusicDucking(float gain, HostTime time)
{
    const std::scoped_lock lock(m_bus->mutex);
    if (m_bus->musicDuckingNotes.size() >= mostDuckingNotes)
        m_bus->musicDuckingNotes.pop_front();
    m_bus->musicDuckingNotes.emplace_back(time, gain);
}

VoiceEffects& AudioMixer::effects(int track)
{
    return m_bus->tracks[track == 1 ? mainTrack : micTrack].effects;
}

void AudioMixer::setMonitoring(bool main, bool mic)
{
    m_bus->tracks[mainTrack].setMonitored(main, "vellmore-monitor-main");
    m_bus->tracks[micTrack].setMonitored(mic, "vellmore-monitor-mic");
}

void AudioMixer::setStems(bool enabled)
{
    const std::scoped_lock lock(m_bus->mutex);
    m_bus->makesStems = enabled;
}

void AudioMixer::playChime()
{
    const std::scoped_lock lock(m_bus->mutex);
    m_bus->chimeFrame = 0;
}

AudioMixer::Peaks AudioMixer::takePeaks()
{
    const float mic = m_bus->takePeak(micTrack);
    const std::scoped_lock lock(m_bus->mutex);
    float* main = m_bus->inputs[mainTrack].peaks;
    return {std::exchange(main[0], 0), std::exchange(main[1], 0), mic};
}

float AudioMixer::takeMusicPeak()
{
    return m_bus->takePeak(music);
}

float AudioMixer::takeGuestPeak()
{
    return m_bus->takePeak(guest);
}

float AudioMixer::takePartyPeak()
{
    return m_bus->takePeak(party);
}

float AudioMixer::takeCrowdPeak()
{
    return m_bus->takePeak(crowd);
}

AudioMixer::Activity AudioMixer::activity() const
{
    const std::scoped_lock lock(m_bus->mutex);
    return {m_bus->inputs[mainTrack].soundingBlocks > 0, m_bus->inputs[micTrack].soundingBlocks > 0};
}

} // namespace vellmore
