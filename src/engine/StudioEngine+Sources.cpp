// The engine's video sources: which camera fills which slot, the look of the one that films the user, the screen captures,
// and the measurement of the delay between sound and picture. Main thread.
#include "base/Text.h"
#include "capture/CameraCapture.h"
#include "capture/MediaSources.h"
#include "capture/ScreenCaptures.h"
#include "capture/SyncCalibrator.h"
#include "compositor/Compositor.h"
#include "engine/StudioEngine.h"

namespace vellmore {
namespace {

constexpr double usualScreenAspect = 0.625;
constexpr int calibrationSeconds = 10;
constexpr double earliestUsualPictureMs = -40;
constexpr double offsetStepMs = 10;
constexpr double longestOffsetMs = 400;

bool isInGameTab(const AppSettings& settings, const StudioScene& scene)
{
    const auto tab = std::ranges::find(settings.sceneTabs, scene.group, &SceneTab::id);
    return tab != settings.sceneTabs.end() && tab->kind == SceneTab::Kind::game;
}

bool isCard(const CameraInfo& camera)
{
    return CameraCapture::isCaptureCard(camera.id, camera.name);
}

// The connected camera that an identifier stands for, else the identifier alone.
CameraInfo cameraFor(const std::optional<QString>& id)
{
    return CameraCapture::resolve(id).value_or(CameraInfo{id.value_or(QString()), {}});
}

// The built-in camera, else the first that is not a capture card.
std::optional<QString> firstWebcam()
{
    std::vector<CameraInfo> cameras = CameraCapture::cameras();
    if (const auto usual = CameraCapture::resolve({}))
        cameras.insert(cameras.begin(), *usual);
    const auto webcam = std::ranges::find_if_not(cameras, isCard);
    return webcam == cameras.end() ? std::nullopt : std::optional(webcam->id);
}

// The card leaves any other slot, and the webcam that it displaces becomes the inset if that place is free.
void moveCardToFirstSlot(AppSettings& settings, const QString& card)
{
    const CameraInfo displaced = cameraFor(settings.cameraID);
    for (const int slot : {1, 2}) {
        if (settings.camera(slot) && cameraFor(settings.camera(slot)).id == card)
            settings.camera(slot).reset();
    }
    if (!settings.camera2ID)
        settings.camera2ID = displaced.id.isEmpty() || isCard(displaced) ? firstWebcam() : displaced.id;
    if (settings.camera3ID == settings.camera2ID)
        settings.camera3ID.reset();
    settings.cameraID = card;
}

} // namespace

void StudioEngine::createVideoSources()
{
    const auto makeCamera = [this](Published<std::optional<QString>>& error) {
        auto capture = std::make_shared<CameraCapture>(scheduler);
        capture->onState = m_lifetime.guard([&error](const std::optional<QString>& problem) { error = problem; });
        return capture;
    };
    camera = makeCamera(cameraError);
    camera2 = makeCamera(camera2Error);
    camera3 = makeCamera(camera3Error);
    videos = std::make_shared<VideoPlayers>();
    browsers = std::make_shared<BrowserSources>(scheduler);
    syncCalibrator = std::make_shared<SyncCalibrator>();
    screens = std::make_shared<ScreenCaptures>(scheduler);
    screens->onState = m_lifetime.guard([this](const ScreenSource& source, const std::optional<QString>& problem) {
        screenStatuses.update([&](std::map<ScreenSource, QString>& statuses) {
            if (problem)
                statuses[source] = *problem;
            else
                statuses.erase(source);
        });
    });
}

void StudioEngine::watchCameras()
{
    m_cameraHotPlug = std::make_shared<CameraHotPlug>([this](bool oneWasConnected) {
        m_cameraChanges = m_cameraChanges() + 1;
        if (oneWasConnected && isInGameTab(settings(), liveScene()))
            putCaptureCardFirst();
        updateAutoFraming();
    });
}

void StudioEngine::stopVideoSources()
{
    m_cameraHotPlug.reset();
    m_syncCountdown.cancel();
    syncCalibrator->finish();
    syncCalibrationLeft = std::nullopt;
    for (const auto& capture : {camera, camera2, camera3})
        capture->stop();
    screens->stopAll();
    videos->sync({});
    browsers->sync({});
}

// ---- Cameras ----

void StudioEngine::assignStartingCameras()
{
    if (const auto webcam = firstWebcam(); webcam && !settings().cameraID)
        setFilmingCamera(webcam);
}

void StudioEngine::setFilmingCamera(std::optional<QString> id)
{
    updateSettings([&](AppSettings& record) {
        for (SceneTab& tab : record.sceneTabs) {
            const bool isGame = tab.kind == SceneTab::Kind::game;
            if (isGame && tab.camerasKnown != true)
                tab.cameraID = CameraCapture::anyCaptureCard;
            (isGame ? tab.camera2ID : tab.cameraID) = id;
            tab.camerasKnown = true;
        }
    });
    applyTabCameras();
}

void StudioEngine::putCaptureCardFirst()
{
    if (settings().cameraID == CameraCapture::anyCaptureCard)
        return;
    const auto current = CameraCapture::resolve(settings().cameraID);
    const auto card = current && isCard(*current) ? current : CameraCapture::resolve(CameraCapture::anyCaptureCard);
    updateSettings([&](AppSettings& record) { moveCardToFirstSlot(record, card ? card->id : CameraCapture::anyCaptureCard); });
    showBanner(card ? L("Carte de capture détectée (%@) : le jeu passe en grand.", card->name)
                    : L("Branche ta carte de capture (Elgato…) et allume ta console : le jeu s'affichera en grand."));
}

// A game must not pan to follow the faces in it.
void StudioEngine::updateAutoFraming()
{
    std::set<int> framed;
    for (int slot = 0; slot < AppSettings::cameraSlots; ++slot) {
        const std::optional<QString>& id = settings().camera(slot);
        if ((slot == 0 || id) && !isCard(cameraFor(id)))
            framed.insert(slot);
    }
    compositor->setAutoFrameSlots(framed);
}

bool StudioEngine::gameSourceMissing() const
{
    m_cameraChanges(); // so that a view which asks is told when the answer may have changed
    if (!isInGameTab(settings(), editingScene()) || !editingScene()[settings().previewFormat].showCamera)
        return false;
    const auto device = settings().cameraID ? CameraCapture::resolve(settings().cameraID) : std::nullopt;
    return !device || !isCard(*device);
}

// ---- The look of the camera that films the user ----

int StudioEngine::faceCameraSlot() const
{
    const SceneFormat& content = editingScene()[settings().previewFormat];
    if (settings().camera2ID && content.showCamera2)
        return 1;
    if (settings().camera3ID && content.showCamera3)
        return 2;
    return !content.showCamera && settings().camera2ID ? 1 : 0;
}

const CameraLook& StudioEngine::faceLook() const
{
    return settings().look(faceCameraSlot());
}

void StudioEngine::updateFaceLook(const std::function<void(CameraLook&)>& edit)
{
    updateSettings([&edit, slot = faceCameraSlot()](AppSettings& record) { edit(record.look(slot)); });
}

bool StudioEngine::isCutoutOn() const
{
    return faceLook().background == CameraBackground::remove;
}

void StudioEngine::toggleCutout()
{
    const CameraBackground background = isCutoutOn() ? CameraBackground::none : CameraBackground::remove;
    updateFaceLook([=](CameraLook& look) { look.background = background; });
}

void StudioEngine::setFaceSmoothing(double amount)
{
    updateFaceLook([=](CameraLook& look) { look.smoothing = amount; });
}

// ---- Screens ----

void StudioEngine::syncScreens(bool restart)
{
    screens->sync(settings().screenSources({liveScene(), editingScene()}), outputFPS(), restart);
}

double StudioEngine::screenAspect(const ScreenSource& source) const
{
    const auto measured = screenAspects().find(source);
    return measured == screenAspects().end() ? usualScreenAspect : measured->second;
}

std::optional<QString> StudioEngine::screenStatus() const
{
    const SceneFormat& content = editingScene()[settings().previewFormat];
    const auto status = screenStatuses().find(content.screenSource);
    if (!usesScreen(content.layout) || status == screenStatuses().end())
        return {};
    return status->second;
}

// ---- Sound and picture in step ----

void StudioEngine::startSyncCalibration()
{
    if (syncCalibrationLeft())
        return;
    const std::shared_ptr<CameraCapture> face = std::array{camera, camera2, camera3}[faceCameraSlot()];
    syncCalibrator->start(settings().micSource.has_value(), [face] { return face->latestFrame(); });
    m_syncCountdown = scheduler.every(1, [this] { countDownSyncCalibration(syncCalibrationLeft().value_or(0) - 1); });
    countDownSyncCalibration(calibrationSeconds);
}

void StudioEngine::countDownSyncCalibration(int secondsLeft)
{
    if (secondsLeft <= 0)
        return finishSyncCalibration();
    syncCalibrationLeft = secondsLeft;
    showBanner(L("Synchro auto : tape 3 fois dans tes mains devant la caméra, près du micro… %@ s", secondsLeft));
}

void StudioEngine::finishSyncCalibration()
{
    m_syncCountdown.cancel();
    syncCalibrationLeft = std::nullopt;
    const SyncCalibrator::Result result = syncCalibrator->finish();
    if (result.failure)
        return showBanner(L("Synchro auto : %@ Réessaie (menu ⌄ à côté de REC).", *result.failure));
    if (result.delayMs < earliestUsualPictureMs) {
        return showBanner(
            L("Synchro auto : l'image arrive avant le son (%@ ms), ce qui est inhabituel. Réglage laissé tel quel ; "
              "réessaie en tapant bien en face de la caméra.",
                qRound(-result.delayMs)));
    }
    const double before = settings().audioOffsetMs;
    const double offset = std::clamp(qRound(result.delayMs / offsetStepMs) * offsetStepMs, 0.0, longestOffsetMs);
    updateSettings([=](AppSettings& record) { record.audioOffsetMs = offset; });
    showBanner(L("Synchro auto : l'image de la caméra arrive %@ ms après le son (mesuré sur %@ clap(s)). "
                 "Le son est maintenant retardé de %@ ms (avant : %@ ms).",
        std::max(qRound(result.delayMs), 0), result.claps, qRound(offset), qRound(before)));
}

} // namespace vellmore
