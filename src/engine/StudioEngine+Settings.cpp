// The one way by which settings reach the components: every write is compared with the record before it.
//
// A step may itself write the settings, which runs the comparison again, to its end, before the outer one goes on. So each
// step reads the record afresh and compares it with the `previous` of its own write. Main thread.
#include "engine/StudioEngine.h"

#include "audio/AlbumPlayer.h"
#include "audio/AudioCapture.h"
#include "base/Log.h"
#include "base/Text.h"
#include "compositor/Compositor.h"
#include "engine/SettingsDifference.h"
#include "live/LiveRecovery.h"
#include "model/SettingsStore.h"

namespace vellmore {
namespace {

using S = AppSettings;

constexpr double quietTimeBeforeSave = 0.5;

} // namespace

void StudioEngine::setSettings(AppSettings record)
{
    // The file cannot hold such a number, and would never be saved again.
    for (const QString& field : replaceNonFiniteNumbers(record))
        appendLog("settings-debug.log", "not a finite number, so back to its default: " + field);
    const AppSettings previous = settings();
    m_settings = std::move(record);
    tellMediaInUse(&previous);
    settingsChanged(previous);
}

void StudioEngine::updateSettings(const std::function<void(AppSettings&)>& edit)
{
    AppSettings record = settings();
    edit(record);
    setSettings(std::move(record));
}

void StudioEngine::replaceSettings(AppSettings record)
{
    selection = std::nullopt;
    setSettings(std::move(record));
    editScene(liveScene().id);
}

void StudioEngine::restoreSettings(const QString& path)
{
    if (refusesRestoring())
        return;
    std::optional<DecodedSettings> decoded = SettingsStore::read(path);
    if (!decoded) {
        alert = L("Cette sauvegarde est illisible.");
        return;
    }
    if (!decoded->lossy)
        return replaceSettings(std::move(decoded->settings));
    const Dialogs::Question question{L("Cette sauvegarde est en partie illisible"),
        L("Ce qui n'a pas pu être lu reprendra sa valeur par défaut à la place de tes réglages actuels."),
        {L("Restaurer quand même"), L("Annuler")}};
    dialogs->ask(question, m_lifetime.guard([this, record = std::move(decoded->settings)](int button) {
        // A live may have begun while the question was on screen.
        if (button == 0 && !refusesRestoring())
            replaceSettings(record);
    }));
}

bool StudioEngine::refusesRestoring()
{
    const bool busy = isLive() || isRecording();
    if (busy)
        alert = L("Arrête le live et l'enregistrement avant de restaurer des réglages.");
    return busy;
}

void StudioEngine::settingsChanged(const AppSettings& previous)
{
    const SettingsDifference changed{previous, *this};
    if (changed(&S::fps))
        m_fpsGovernor.clear();
    applyRemoteChanges(previous);
    applySceneChanges(previous);
    applyShared();
    applyPictureChanges(previous);
    applyMixChanges(previous);
    applySourceChanges(previous);
    if (changed(&S::captions, &S::micSource))
        applyCaptions();
    applyAccountChanges(previous);
    scheduleSave();
}

void StudioEngine::applySceneChanges(const AppSettings& previous)
{
    const SettingsDifference changed{previous, *this};
    if (changed(&S::match))
        compositor->setMatch(settings().match);
    if (changed(&S::transition, &S::transitionDuration, &S::stingerFile, &S::stingerCut))
        applyTransition();
    if (changed(&S::activeSceneID) && isLive())
        LiveRecovery::sceneChanged(liveScene().id);
    if (changed(&S::scenes))
        compositor->setScenes(settings().scenes);
    if (changed(&S::activeSceneID) || liveScene() != previous.activeScene())
        compositor->setProgram(liveScene(), changed(&S::activeSceneID));
    if (!settings().studioMode || !settings().scene(editingSceneID()))
        editingSceneID = liveScene().id;
}

void StudioEngine::applyPictureChanges(const AppSettings& previous)
{
    const SettingsDifference changed{previous, *this};
    for (int slot = 0; slot < AppSettings::cameraSlots; ++slot) {
        if (settings().camera(slot) != previous.camera(slot) || changed(&S::fps))
            startCamera(slot);
    }
    if (changed(&S::cameraID, &S::camera2ID, &S::camera3ID))
        updateAutoFraming();
    if (changed(&S::cameraLook, &S::camera2Look, &S::camera3Look))
        compositor->setLooks(settings().cameraLook, settings().camera2Look, settings().camera3Look);
    if (changed(&S::drawing))
        compositor->airDrawing.setStyle(settings().drawing.style());
    if (changed(&S::camera2ID))
        compositor->setDrawingSlot(settings().camera2ID ? 1 : 0);
    if (changed(&S::captions))
        compositor->setCaptionStyle(settings().captions);
    if (changed(&S::guestApp))
        compositor->setGuestSource(settings().guestSource());
    if (changed(&S::fps))
        startRenderLoop();

    // Leaving studio mode takes the prepared scene off the screen, and its sources are no longer needed.
    const bool shownChanged = changed(&S::scenes, &S::activeSceneID, &S::studioMode);
    if (shownChanged || changed(&S::fps, &S::guestApp))
        syncScreens(changed(&S::fps));
    if (shownChanged)
        syncMedia();
}

void StudioEngine::applyMixChanges(const AppSettings& previous)
{
    const SettingsDifference changed{previous, *this};
    if (!PluginRef::sameChain(settings().track1Plugins, previous.track1Plugins))
        loadPlugins(1);
    if (!PluginRef::sameChain(settings().track2Plugins, previous.track2Plugins))
        loadPlugins(2);
    if (changed(&S::track1Voice, &S::track2Voice, &S::track1Denoise, &S::track2Denoise))
        applyEffects();
    if (changed(&S::albumTracks))
        album->setTracks(settings().albumTracks);
    if (changed(&S::albumMonitor))
        album->setMonitor(settings().albumMonitor);
    if (changed(&S::albumGainDB, &S::albumMuted))
        applyMusicVolume();
    if (changed(&S::audioGainDB, &S::micGainDB, &S::guestGainDB, &S::guestMuted, &S::discordGainDB, &S::discordMuted,
            &S::crowdGainDB, &S::crowdMuted, &S::ducking, &S::duckingDB, &S::audioSource))
        configureMixer();
}

void StudioEngine::applySourceChanges(const AppSettings& previous)
{
    const SettingsDifference changed{previous, *this};
    if (changed(&S::crowdVoice, &S::crowdApp))
        updateCrowdCapture();
    if (changed(&S::discordVoice))
        updateDiscordCapture();
    if (changed(&S::guestApp))
        updateGuestCapture();
    if (changed(&S::audioSource))
        switchMainSource(previous);

    if (changed(&S::audioSource, &S::micSource))
        rememberTabAudio();
    if (changed(&S::audioOffsetMs))
        rememberTabOffset(previous.audioOffsetMs);
    if (changed(&S::cameraID, &S::camera2ID))
        rememberTabCameras();

    if (settings().micSource == settings().audioSource) {
        updateSettings([](S& s) { s.micSource.reset(); });
        showBanner(L("Ce micro est déjà la piste principale : il n'a pas été ajouté une deuxième fois."));
    } else if (changed(&S::micSource)) {
        updateMicCapture();
    }
}

// A browser or an online studio already carries the voice, and the raw microphone beside it would double it.
void StudioEngine::switchMainSource(const AppSettings& previous)
{
    audio->start(settings().audioSource);
    refreshSoundAppSources();

    const auto setMic = [this](std::optional<QString> source) { updateSettings([&](S& s) { s.micSource = source; }); };
    const std::optional<QString> micSource = settings().micSource;
    if (!AudioCapture::carriesTheVoice(settings().audioSource)) {
        if (AudioCapture::carriesTheVoice(previous.audioSource) && !micSource && m_micBeforeVoiceSource)
            setMic(std::exchange(m_micBeforeVoiceSource, std::nullopt));
    } else if (micSource) {
        m_micBeforeVoiceSource = micSource;
        setMic(std::nullopt);
        showBanner(L("Son du navigateur : ta voix avec l'Auto-Tune passe déjà par là, le micro brut a été retiré du live."),
            false, BannerAction{L("Garder le micro"), [=] { setMic(micSource); }});
    } else {
        showBanner(L("BandLab : active le retour (monitoring) sur ta piste voix et garde ton casque."));
    }
}

void StudioEngine::scheduleSave()
{
    m_saveWork = scheduler.after(quietTimeBeforeSave, [this] {
        m_saveQueue.post([record = settings(), saved = m_lifetime.onMain([this](Failure failure) { tellOfSave(failure); })] {
            saved(SettingsStore::saveOrSayWhy(record));
        });
    });
}

// Once for a run of failures; the next change tries again.
void StudioEngine::tellOfSave(const Failure& failure)
{
    if (failure && !std::exchange(m_saveFailureTold, true))
        showBanner(L("Réglages non enregistrés (%@) : nouvel essai au prochain changement.", *failure), true);
    else if (!failure)
        m_saveFailureTold = false;
}

} // namespace vellmore
