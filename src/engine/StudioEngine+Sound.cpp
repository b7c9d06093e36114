// The way of the sound: from the captures into the bus, and from the bus to every output. Main thread, but for the handlers
// that carry sound, which hold only components and never touch the engine.
#include "engine/StudioEngine.h"

#include "audio/AlbumPlayer.h"
#include "audio/AppNames.h"
#include "audio/AudioMaster.h"
#include "audio/AudioMixer.h"
#include "audio/Levels.h"
#include "audio/VoiceChatMute.h"
#include "audio/VoiceEffects.h"
#include "base/Text.h"
#include "captions/LiveCaptions.h"
#include "capture/SyncCalibrator.h"
#include "live/StreamSession.h"
#include "recording/Recorder.h"
#include "recording/ReplayBuffer.h"
#include "recording/VirtualMic.h"

namespace vellmore {
namespace {

using State = AudioCapture::State;
using Kind = State::Kind;

HostTime outputTime(HostTime time, const StudioEngine::Shared::State& state)
{
    return std::max<HostTime>(time + state.offsetHostTicks, 0);
}

Sound silenceLike(const Sound& sound)
{
    return sound ? AudioBlock::make(sound->frames(), sound->time) : sound;
}

// Runs on the bus's thread, for every block of the program.
struct ProgramSound {
    std::shared_ptr<StudioEngine::Shared> shared;
    std::shared_ptr<AudioMaster> master;
    std::shared_ptr<VirtualMic> virtualMic;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<ReplayBuffer> replay, replayOther;

    void operator()(const std::shared_ptr<AudioBlock>& block) const
    {
        const StudioEngine::Shared::State state = shared->snapshot();
        // In place: with no copy to make, there is no way for a muted program to be heard.
        if (state.muted)
            std::ranges::fill(block->samples(), 0.f);
        master->process(*block);

        const Sound sound = block;
        virtualMic->push(sound);
        const HostTime time = outputTime(sound->time, state);
        for (const std::shared_ptr<StreamSession>& session : state.sessions)
            session->push(sound, time);
        if (!state.recordFormats.empty())
            recorder->append(sound, time);
        if (state.replayFormat) {
            replay->append(sound, time);
            replayOther->append(sound, time);
        }
    }
};

QString crowdText(const State& state, const QString& app)
{
    if (state.kind == Kind::running)
        return L("%@ · public", app);
    if (state.kind == Kind::waiting && state.text.startsWith(L("Lance l'appel dans %@").section('%', 0, 0)))
        return L("Lance le public dans %@.", app);
    return StudioEngine::describe(state);
}

void captureApp(AudioCapture& capture, const std::optional<QString>& app, Published<QString>& status)
{
    if (app) {
        capture.start(AudioCapture::appPrefix + *app);
    } else {
        capture.stop();
        status = QString();
    }
}

} // namespace

QString StudioEngine::describe(const State& state)
{
    if (state.kind == Kind::needsPermission)
        return L("Autorise la capture du son dans Réglages Système");
    if (state.kind == Kind::microphoneDenied)
        return L("Micro refusé par macOS");
    return state.text;
}

void StudioEngine::wireSound()
{
    setMusicProgramNameProvider(AudioCapture::dawName);
    m_discordMute = std::make_shared<VoiceChatMute>(discordBundleID, scheduler);

    audio->waitingForApp = "Lance le son dans %@";
    audio->onState = m_lifetime.onMain([this](const State& state) { mainStateChanged(state); });
    mic->onState = m_lifetime.onMain([this](const State& state) { micStateChanged(state); });
    guestAudio->onState = m_lifetime.onMain([this](const State& state) { guestStatus = describe(state); });
    discordAudio->onState = m_lifetime.onMain([this](const State& state) { discordStatus = describe(state); });
    crowdAudio->onState = m_lifetime.onMain([this](const State& state) { crowdStatus = crowdText(state, crowdAppName()); });

    audio->onBuffer = [mixer = mixer, captions = captions1, calibrator = syncCalibrator](const Sound& sound) {
        mixer->pushMain(sound);
        captions->append(sound);
        calibrator->addAudio(sound, false);
    };
    mic->onBuffer = [mixer = mixer, captions = captions2, calibrator = syncCalibrator](const Sound& sound) {
        mixer->pushMic(sound);
        captions->append(sound);
        calibrator->addAudio(sound, true);
    };
    guestAudio->onBuffer = std::bind_front(&AudioMixer::pushGuest, mixer);
    discordAudio->onBuffer = std::bind_front(&AudioMixer::pushParty, mixer);
    crowdAudio->onBuffer = std::bind_front(&AudioMixer::pushCrowd, mixer);
    album->onBuffer = std::bind_front(&AudioMixer::pushMusic, mixer);

    mixer->output = ProgramSound{shared, master, virtualMic, recorder, replay, replayOther};
    mixer->stemsOutput = [shared = shared, recorder = recorder](const AudioMixer::Stems& stems) {
        const StudioEngine::Shared::State state = shared->snapshot();
        std::array<Sound, 5> tracks = stems.all();
        // What the audience does not hear, no track of the recording keeps.
        if (state.muted)
            std::ranges::transform(tracks, tracks.begin(), silenceLike);
        recorder->appendStems(tracks, outputTime(stems.main->time, state));
    };
}

void StudioEngine::startSound()
{
    // Gains and mutes first, so that nothing is heard for a moment that should not be.
    configureMixer();
    applyEffects();
    album->setTracks(settings().albumTracks);
    album->setMonitor(settings().albumMonitor);
    mixer->start();

    updateGuestCapture();
    updateDiscordCapture();
    updateCrowdCapture();
    audio->start(settings().audioSource);
    updateMicCapture();
    startDiscordWarmup();
    m_lifetime.post([this] { watchSoundApps(); });
}

void StudioEngine::stopSound()
{
    m_appWatch.reset();
    m_discordWarmTimer.cancel();
    m_pluginsToOpen.clear();
    while (!openPlugins().empty())
        closePlugin(openPlugins().front().id);
    for (const auto& capture : {audio, mic, guestAudio, discordAudio, crowdAudio})
        capture->stop();
    album->stop();
    mixer->setMonitoring(false, false);
    mixer->stop();
}

// ---- Captures ----

void StudioEngine::updateMicCapture()
{
    if (const std::optional<QString> source = settings().micSource) {
        mic->start(*source);
    } else {
        mic->stop();
        micStatus = "Aucun micro";
        micOK = false;
    }
    configureMonitoring();
}

void StudioEngine::updateGuestCapture()
{
    captureApp(*guestAudio, settings().guestApp, guestStatus);
}

void StudioEngine::updateDiscordCapture()
{
    captureApp(*discordAudio, settings().discordVoice ? std::optional(discordBundleID) : std::nullopt, discordStatus);
}

void StudioEngine::updateCrowdCapture()
{
    captureApp(*crowdAudio, settings().crowdVoice ? std::optional(settings().crowdApp) : std::nullopt, crowdStatus);
}

void StudioEngine::mainStateChanged(const State& state)
{
    if (state.kind != Kind::stopped)
        audioStatus = state.kind == Kind::needsPermission ? L("Capture du son refusée par macOS") : describe(state);
    audioOK = state.kind == Kind::running;
    audioNeedsPermission = state.kind == Kind::needsPermission;
    sourceMicDenied = state.kind == Kind::microphoneDenied;
}

void StudioEngine::micStateChanged(const State& state)
{
    // A report may still be on its way when the microphone is removed.
    const bool hasMic = settings().micSource.has_value();
    if (hasMic && state.kind != Kind::stopped && state.kind != Kind::needsPermission)
        micStatus = describe(state);
    micOK = hasMic && state.kind == Kind::running;
    micDenied = hasMic && state.kind == Kind::microphoneDenied;
}

void StudioEngine::watchSoundApps()
{
    m_appWatch = std::make_shared<AppNames::Watch>(scheduler, [this] { refreshSoundAppSources(); });
    refreshSoundAppSources();
}

void StudioEngine::refreshSoundAppSources()
{
    soundAppSources = AudioCapture::soundAppSources(settings().audioSource);
}

// ---- The mix ----

void StudioEngine::configureMixer()
{
    const AppSettings& current = settings();
    mixer->configureMain(current.audioGainDB, logicMuted());
    mixer->configureMic(current.micGainDB, micMuted());
    applyCaptionMutes();
    mixer->configureGuest(current.guestGainDB, current.guestMuted);
    mixer->configureParty(current.discordGainDB, current.discordMuted);
    mixer->configureCrowd(current.crowdGainDB, current.crowdMuted);
    // An application's sound may have the user's own voice in it; a device on track 1 is the game.
    mixer->configureDucking(current.ducking, current.duckingDB, AudioCapture::isDevice(current.audioSource));
    applyMusicVolume();
}

void StudioEngine::configureMonitoring()
{
    mixer->setMonitoring(monitorMain(), monitorMic() && settings().micSource);
}

void StudioEngine::applyEffects()
{
    mixer->effects(1).setPreset(settings().track1Voice);
    mixer->effects(1).setDenoise(settings().track1Denoise);
    mixer->effects(2).setPreset(settings().track2Voice);
    mixer->effects(2).setDenoise(settings().track2Denoise);
}

void StudioEngine::applyMusicVolume()
{
    album->setVolume(gainOf(settings().albumGainDB), settings().albumMuted);
}

void StudioEngine::setLogicMuted(bool muted)
{
    logicMuted = muted;
    configureMixer();
}

void StudioEngine::setMicMuted(bool muted)
{
    micMuted = muted;
    configureMixer();
    if (!muted)
        micEverywhereMuted = false;
}

void StudioEngine::setMonitorMain(bool on)
{
    monitorMain = on;
    configureMonitoring();
}

void StudioEngine::setMonitorMic(bool on)
{
    monitorMic = on;
    configureMonitoring();
}

void StudioEngine::playMusic(std::optional<int> track)
{
    album->play(track);
}

void StudioEngine::pauseMusic()
{
    album->pause();
}

void StudioEngine::skipMusic(int step)
{
    step < 0 ? album->previous() : album->next();
}

} // namespace vellmore
