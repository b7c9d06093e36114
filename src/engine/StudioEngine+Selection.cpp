// Which scene is on air and which is being edited, and the sound and cameras that each tab remembers. Main thread.
#include "engine/StudioEngine.h"

#include "capture/CameraCapture.h"
#include "capture/MediaSources.h"
#include "scenes/RunningMedia.h"

namespace vellmore {
namespace {

bool isCaptureCard(const QString& id, const std::vector<CameraInfo>& cameras)
{
    const auto found = std::ranges::find_if(
        cameras, [&](const CameraInfo& camera) { return camera.id == id || CameraCapture::sameModel(camera.id, id); });
    return CameraCapture::isCaptureCard(id, found == cameras.end() ? QString() : found->name);
}

} // namespace

const StudioScene& StudioEngine::liveScene() const
{
    return settings().activeScene();
}

const StudioScene& StudioEngine::editingScene() const
{
    if (const auto& drafts = draftScenes()) {
        if (const auto draft = std::ranges::find(*drafts, editingSceneID(), &StudioScene::id); draft != drafts->end())
            return *draft;
    }
    const StudioScene* stored = settings().scene(editingSceneID());
    return stored ? *stored : liveScene();
}

void StudioEngine::selectScene(Uuid id)
{
    selection = std::nullopt;
    if (settings().studioMode)
        editScene(id);
    else
        putOnAir(id);
}

void StudioEngine::transitionToEditedScene()
{
    putOnAir(editingSceneID());
}

void StudioEngine::editScene(Uuid id)
{
    editingSceneID = id;
    applyShared();
    syncMedia();
    syncScreens(false);
}

void StudioEngine::putOnAir(Uuid id)
{
    updateSettings([&](AppSettings& s) { s.activeSceneID = id; });
    applyTabAudio();
    applyTabCameras();
}

void StudioEngine::setStudioMode(bool on)
{
    updateSettings([&](AppSettings& s) { s.studioMode = on; });
}

void StudioEngine::toggleSelection(EditorSelection item)
{
    selection = selection() == item ? std::nullopt : std::optional(item);
}

void StudioEngine::setCamera2(std::optional<QString> id)
{
    updateSettings([&](AppSettings& s) { s.camera2ID = id; });
    if (id)
        editFormat([](SceneFormat& format) { format.showCamera2 = true; });
}

void StudioEngine::setCamera3(std::optional<QString> id)
{
    updateSettings([&](AppSettings& s) { s.camera3ID = id; });
    if (id)
        editFormat([](SceneFormat& format) { format.showCamera3 = true; });
}

void StudioEngine::syncMedia()
{
    const RunningMedia media = runningMedia({liveScene(), editingScene()}, settings());
    videos->sync(media.videos);
    browsers->sync(media.pages);
    // The hot keys, the phone and the deck choose among the live tab's scenes, on air and at any moment. Once the engine
    // runs, a scene edit costs no look at the others.
    if (!browsers->hasEngine() && !runningMedia(scenesIn(liveScene().group), settings()).pages.empty())
        browsers->expectPages();
}

std::optional<SceneTab> StudioEngine::liveTab() const
{
    const SceneTab* tab = settings().tab(liveScene().group);
    return tab ? std::optional(*tab) : std::nullopt;
}

// Writes only when there is a live tab and `edit` changes it.
void StudioEngine::updateLiveTab(const std::function<void(SceneTab&)>& edit)
{
    const std::optional<SceneTab> before = liveTab();
    if (!before)
        return;
    SceneTab after = *before;
    edit(after);
    if (after != *before)
        updateSettings([&](AppSettings& s) { *s.tab(before->id) = after; });
}

void StudioEngine::rememberTabAudio()
{
    updateLiveTab([this](SceneTab& tab) {
        tab.audioSource = settings().audioSource;
        tab.micSource = settings().micSource.value_or(""); // empty: remembered as having none
    });
}

void StudioEngine::rememberTabOffset(double previous)
{
    const std::optional<SceneTab> live = liveTab();
    if (!live || live->audioOffsetMs == settings().audioOffsetMs)
        return;
    updateSettings([&](AppSettings& s) {
        // Tabs without an offset of their own keep the one they were using.
        for (SceneTab& tab : s.sceneTabs)
            tab.audioOffsetMs = tab.audioOffsetMs.value_or(previous);
        s.tab(live->id)->audioOffsetMs = s.audioOffsetMs;
    });
}

void StudioEngine::rememberTabCameras()
{
    const std::optional<SceneTab> live = liveTab();
    const std::optional<QString> first = settings().cameraID;
    if (live && live->kind == SceneTab::Kind::game && first && !isCaptureCard(*first, CameraCapture::cameras())) {
        // In a game tab camera 1 is the game, so a webcam put there becomes the inset. This write comes back here.
        return updateSettings([&](AppSettings& s) {
            s.camera2ID = s.camera2ID.value_or(*first);
            s.cameraID = CameraCapture::anyCaptureCard;
        });
    }
    updateLiveTab([this](SceneTab& tab) {
        tab.cameraID = settings().cameraID;
        tab.camera2ID = settings().camera2ID;
        tab.camerasKnown = true;
    });
}

void StudioEngine::applyTabAudio()
{
    const std::optional<SceneTab> tab = liveTab();
    if (!tab || !tab->audioSource)
        return;
    // One write each: the change of source may take the microphone away or bring one back, and the tab has the last word.
    const std::optional<QString> micSource = tab->micSource == "" ? std::nullopt : tab->micSource;
    if (settings().audioSource != tab->audioSource)
        updateSettings([&](AppSettings& s) { s.audioSource = *tab->audioSource; });
    if (settings().micSource != micSource)
        updateSettings([&](AppSettings& s) { s.micSource = micSource; });
    if (tab->audioOffsetMs && settings().audioOffsetMs != tab->audioOffsetMs)
        updateSettings([&](AppSettings& s) { s.audioOffsetMs = *tab->audioOffsetMs; });
}

void StudioEngine::applyTabCameras()
{
    const std::optional<SceneTab> tab = liveTab();
    if (!tab)
        return;
    if (tab->camerasKnown == true) {
        if (settings().cameraID != tab->cameraID || settings().camera2ID != tab->camera2ID)
            updateSettings([&](AppSettings& s) { std::tie(s.cameraID, s.camera2ID) = std::tie(tab->cameraID, tab->camera2ID); });
        return;
    }
    if (tab->kind == SceneTab::Kind::game)
        chooseGameCameras();
    rememberTabCameras();
}

// A capture card for the game and a webcam for the face, preferably among the cameras already in use.
void StudioEngine::chooseGameCameras()
{
    const std::vector<CameraInfo> cameras = CameraCapture::cameras();
    std::optional<QString> card, webcam;
    const auto consider = [&](const QString& id) {
        std::optional<QString>& role = isCaptureCard(id, cameras) ? card : webcam;
        role = role.value_or(id);
    };
    for (int slot = 0; slot < AppSettings::cameraSlots; ++slot) {
        if (const auto& id = settings().camera(slot))
            consider(*id);
    }
    for (const CameraInfo& connected : cameras)
        consider(connected.id);
    updateSettings([&](AppSettings& s) {
        s.cameraID = card.value_or(CameraCapture::anyCaptureCard);
        s.camera2ID = webcam;
    });
}

} // namespace vellmore
