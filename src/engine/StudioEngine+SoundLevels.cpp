// The sound's share of the interface tick: meters, loudness, the automatic level and the music's ducking. Main thread.
#include "engine/StudioEngine.h"

#include "audio/AlbumPlayer.h"
#include "audio/AudioMaster.h"
#include "audio/AudioMixer.h"
#include "audio/Levels.h"

namespace vellmore {
namespace {

constexpr int loudnessTicks = 10;
constexpr int musicProgramTicks = 30;
constexpr double quietestLoudness = -70;
constexpr std::size_t historyLength = 90;
constexpr int autoLevelSeconds = 8;

// The share of the way that the music's gain goes at each tick: down fast, up gently.
constexpr float musicAttack = 0.6f;
constexpr float musicRelease = 0.2f;
constexpr float musicCloseEnough = 0.005f;

} // namespace

void StudioEngine::tickSound()
{
    updateMeters();
    duckMusicWhileTalking();
    if (m_tickCount % loudnessTicks == 0)
        updateLoudness();
    // The capture follows the music program by itself; this lets its status name one that has only just been opened.
    if (settings().audioSource == logicAudioSource && (m_tickCount + 1) % musicProgramTicks == 0 && m_appWatch) {
        const std::optional<RunningApp> program = AudioCapture::runningLogic();
        if (!audio->isTappingLogic() || !program || program->pid != audio->tappedProcess())
            audio->start(logicAudioSource);
    }
}

// The peaks are taken even while nothing shows them, or old ones would burst out when the meters resume.
void StudioEngine::updateMeters()
{
    const AudioMixer::Peaks peaks = mixer->takePeaks();
    const std::pair<Published<float>*, float> meters[] = {{&micLevel, peaks.mic}, {&albumLevel, mixer->takeMusicPeak()},
        {&guestLevel, mixer->takeGuestPeak()}, {&discordLevel, mixer->takePartyPeak()}, {&crowdLevel, mixer->takeCrowdPeak()}};
    if (meterUpdatesPaused)
        return;
    levels = std::pair(meterValue(peaks.left, levels().first), meterValue(peaks.right, levels().second));
    for (const auto& [meter, peak] : meters)
        *meter = meterValue(peak, (*meter)());
}

void StudioEngine::updateLoudness()
{
    // The loudness reading goes on while the meters stand still.
    const std::optional<double> reading = master->shortTermLUFS();
    loudness = reading;
    if (reading > quietestLoudness) {
        m_loudnessHistory.push_back(*reading);
        if (m_loudnessHistory.size() > historyLength)
            m_loudnessHistory.erase(m_loudnessHistory.begin());
        if (autoLevel().kind == AutoLevelState::Kind::measuring)
            m_autoLevelSamples.push_back(*reading);
    }
    updateAutoLevel();
    if (const float reduction = master->takeLimiting(); !meterUpdatesPaused)
        limiting = reduction;
}

std::optional<double> StudioEngine::averageLUFS(const std::vector<double>& values, int minimumCount)
{
    return vellmore::averageLUFS(values, minimumCount);
}

void StudioEngine::startAutoLevel()
{
    m_autoLevelSamples.clear();
    m_autoLevelEnd = scheduler.now() + autoLevelSeconds;
    autoLevel = AutoLevelState{AutoLevelState::Kind::measuring, autoLevelSeconds};
}

void StudioEngine::dismissAutoLevel()
{
    autoLevel = AutoLevelState{};
}

void StudioEngine::updateAutoLevel()
{
    if (autoLevel().kind != AutoLevelState::Kind::measuring)
        return;
    if (const double left = m_autoLevelEnd - scheduler.now(); left > 0) {
        autoLevel = AutoLevelState{AutoLevelState::Kind::measuring, int(std::ceil(left))};
        return;
    }
    std::vector gains = {settings().audioGainDB};
    if (settings().micSource)
        gains.push_back(settings().micGainDB);
    const AutoLevelResult result = autoLevelResult(m_autoLevelSamples, gains);
    if (result.changeDB != 0) {
        updateSettings([&](AppSettings& record) {
            record.audioGainDB += result.changeDB;
            record.micGainDB += record.micSource ? result.changeDB : 0;
        });
        // Those readings would have the go-live sheet warn of a level that has just been put right.
        m_loudnessHistory.clear();
    }
    autoLevel = AutoLevelState{AutoLevelState::Kind::done, 0, result.message};
}

void StudioEngine::duckMusicWhileTalking()
{
    const AudioMixer::Activity activity = mixer->activity();
    const QString& source = settings().audioSource;
    const bool isTalking = album->isPlaying()
        && (activity.mic || (activity.main && (source == logicAudioSource || AudioCapture::carriesTheVoice(source))));
    const float target = settings().albumDuck && isTalking ? gainOf(-std::abs(settings().albumDuckDB)) : 1;
    const float before = album->ducking();
    if (before == target)
        return;
    const float step = (target - before) * (target < before ? musicAttack : musicRelease);
    const float gain = std::abs(target - before) < musicCloseEnough ? target : before + step;
    album->setDucking(gain);
    mixer->noteMusicDucking(gain, hostTime());
}

} // namespace vellmore
