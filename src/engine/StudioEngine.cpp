// The engine's construction, in the order that its components need, and its orderly end.
#include "engine/StudioEngine.h"

#include "audio/AlbumPlayer.h"
#include "audio/AudioCapture.h"
#include "audio/AudioMaster.h"
#include "audio/AudioMixer.h"
#include "audio/AudioPlugins.h"
#include "base/AppPaths.h"
#include "base/Log.h"
#include "base/Text.h"
#include "capture/CameraCapture.h"
#include "compositor/Compositor.h"
#include "compositor/StingerPlayer.h"
#include "engine/ProgramOutput.h"
#include "engine/RenderLoop.h"
#include "engine/SettingsDifference.h"
#include "model/SettingsStore.h"
#include "platform/desktop/AwakeActivity.h"
#include "platform/desktop/MainLoopWatch.h"
#include "platform/desktop/SystemStatus.h"
#include "platform/desktop/Workspace.h"
#include "remote/SessionGuard.h"
#include "scenes/MediaFiles.h"

#include <QFileInfo>

namespace vellmore {
namespace {

// A plug-in that brought the last run down must not bring this one down too: each chain waits in a preset.
void moveChainIntoPreset(AppSettings& settings, std::vector<PluginRef>& chain, int track)
{
    if (chain.empty())
        return;
    PluginPreset preset{.name = L("Piste %@ — dernière chaîne", track), .plugins = std::exchange(chain, {})};
    for (PluginRef& plugin : preset.plugins)
        plugin.recipe.reset();
    std::erase_if(settings.pluginPresets, [&](const PluginPreset& other) { return other.name == preset.name; });
    settings.pluginPresets.push_back(std::move(preset));
}

SettingsStore::Opened openSettings()
{
    SettingsStore::Opened opened = SettingsStore::open();
    AppSettings& settings = opened.settings;
    if (settings.micSource == settings.audioSource)
        settings.micSource.reset();
    moveChainIntoPreset(settings, settings.track1Plugins, 1);
    moveChainIntoPreset(settings, settings.track2Plugins, 2);
    return opened;
}

} // namespace

StudioEngine::StudioEngine(Scheduler& scheduler)
    : scheduler(scheduler)
    , now(scheduler.date())
    , m_lastDiagLog(scheduler.now())
{
    createComponents();
    SettingsStore::Opened opened = openSettings();
    m_settings = std::move(opened.settings);
    m_settingsSetAside = std::move(opened.setAside);
    m_mediaInUse = std::make_shared<MediaFiles::InUse>();
    tellMediaInUse();
    editingSceneID = liveScene().id;
    discardMediaOf(SettingsStore::snapshotDaily());

    setUpCompositor();
    wireSound();
    applyShared();
    startRenderLoop();

    for (int slot = 0; slot < AppSettings::cameraSlots; ++slot)
        startCamera(slot);
    syncMedia();
    syncScreens(false);
    resumeInterruptedLive();
    startSound();
    startAccounts();
    watchKeys();
    m_uiTimer = scheduler.every(1.0 / ticksPerSecond, [this] { tick(); });
    updateAutoFraming();
    applyTabCameras();
    watchCameras();
    m_lifetime.post([this] { deferredStartUp(); });
}

StudioEngine::~StudioEngine()
{
    m_lifetime.renew();
    stopPictureAndSound();
}

void StudioEngine::createComponents()
{
    createVideoSources();
    compositor = std::make_shared<Compositor>();
    stinger = std::make_shared<StingerPlayer>();

    for (auto* capture : {&audio, &mic, &guestAudio, &discordAudio, &crowdAudio})
        *capture = std::make_shared<AudioCapture>();
    mixer = std::make_shared<AudioMixer>();
    master = std::make_shared<AudioMaster>();
    album = std::make_shared<AlbumPlayer>();
    pluginHost = std::make_shared<PluginHost>();
    pluginHost->watchInstalled();

    createOutputs();
    createAccounts();
    createCaptions();
    createRemoteServices();
    systemMonitor = std::make_shared<desktop::SystemMonitor>(AppPaths::recordings());
    m_mainLoopWatch = std::make_unique<desktop::MainLoopWatch>();
    m_renderLoop = std::make_shared<RenderLoop>([output = ProgramOutput(*this)] { return output.renderFrame(); });
    camera->setOnFrame([loop = m_renderLoop.get()] { loop->cameraFrameArrived(); });
}

void StudioEngine::setUpCompositor()
{
    compositor->stinger = stinger.get();
    applyTransition();
    compositor->setScenes(settings().scenes);
    compositor->setProgram(liveScene(), false);
    compositor->setLooks(settings().cameraLook, settings().camera2Look, settings().camera3Look);
    compositor->setCaptionStyle(settings().captions);
    compositor->setMatch(settings().match);
    compositor->setGuestSource(settings().guestSource());
    compositor->airDrawing.setStyle(settings().drawing.style());
    compositor->setDrawingSlot(settings().camera2ID ? 1 : 0);
}

// What reaches beyond the process, or shows a window, waits until the main window exists.
void StudioEngine::deferredStartUp()
{
    startRemoteServices();
    applyCaptions();
    tellOfSettingsSetAside();
    if (!settings().onboardingDone) {
        assignStartingCameras();
        showOnboarding = true;
    }
}

// A daily copy that goes may have been the last to name some media.
void StudioEngine::discardMediaOf(const std::vector<AppSettings>& copiesGone)
{
    std::set<QString> files;
    for (const AppSettings& copy : copiesGone)
        files.merge(MediaFiles::namedBy(copy));
    discardMedia(std::move(files));
}

void StudioEngine::discardMedia(std::set<QString> files)
{
    if (!files.empty())
        m_fileQueue.post([files = std::move(files), inUse = m_mediaInUse] { MediaFiles::deleteUnused(files, *inUse); });
}

// A drag's edits only move or remove what the scenes already show, so the drafts name nothing new until the next write.
void StudioEngine::tellMediaInUse(const AppSettings* previous)
{
    if (previous && !SettingsDifference{*previous, *this}(&AppSettings::scenes, &AppSettings::sceneTemplates))
        return;
    std::set<QString> files = MediaFiles::namedBy(settings());
    if (const auto& drafts = draftScenes())
        files.merge(MediaFiles::usedBy(*drafts));
    m_mediaInUse->tell(std::move(files));
}

// Once: the next save writes the settings whole again.
void StudioEngine::tellOfSettingsSetAside()
{
    const std::optional<QString> copy = std::exchange(m_settingsSetAside, std::nullopt);
    if (!copy || !dialogs)
        return;
    const Dialogs::Question question{L("Une partie de tes réglages était illisible"),
        L("Ce qui n'a pas pu être lu a repris sa valeur par défaut. Le fichier d'origine est gardé à part : « %@ ».",
            QFileInfo(*copy).fileName()),
        {L("Ouvrir le dossier"), L("OK")}};
    dialogs->ask(question, [copy = *copy](int button) {
        if (button == 0)
            desktop::revealFile(copy);
    });
}

void StudioEngine::stayAwake()
{
    using Scope = desktop::AwakeActivity::Scope;
    const Scope scope = isLive() || isRecording() ? Scope::systemAndDisplay : Scope::system;
    if (scope == Scope::system && !isVirtualCameraOn())
        m_awakeActivity.reset();
    else if (!m_awakeActivity || m_awakeActivity->scope() != scope)
        m_awakeActivity = std::make_shared<desktop::AwakeActivity>(
            scope, L("Vellmore Live : live, enregistrement ou caméra virtuelle en cours"));
}

void StudioEngine::shutdown(std::function<void()> finished)
{
    SessionGuard::end();
    // Once the files are whole, and the user knows what the settings file lacks.
    const auto remaining = std::make_shared<std::atomic<int>>(2);
    const auto oneDone = [remaining, finished = std::move(finished)] {
        if (--*remaining == 0)
            finished();
    };
    stopOutputs(oneDone);
    stopPictureAndSound();

    // Through the queue, so that no earlier save can land after this one.
    m_saveWork.cancel();
    Failure failure;
    m_saveQueue.sync([&failure, record = settings()] { failure = SettingsStore::saveOrSayWhy(record); });
    flushLogs();
    if (!failure || !dialogs)
        return oneDone();
    const Dialogs::Question question{L("Tes réglages n'ont pas pu être enregistrés"),
        L("Ce qui a changé depuis le dernier enregistrement sera perdu (%@).", *failure), {L("Quitter")}};
    dialogs->ask(question, [oneDone](int) { oneDone(); });
}

void StudioEngine::stopPictureAndSound()
{
    m_renderLoop->stop();
    camera->setOnFrame({});
    stopVideoSources();
    stopSound();
    stopCaptions();
}

} // namespace vellmore
