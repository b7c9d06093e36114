// What the render and sound threads are told, and the rate at which the picture is made. Main thread, but for `Shared`.
#include "engine/StudioEngine.h"

#include "base/Text.h"
#include "capture/CameraCapture.h"
#include "engine/RenderLoop.h"

namespace vellmore {

StudioEngine::Shared::State StudioEngine::Shared::snapshot() const
{
    const std::lock_guard lock(m_lock);
    return m_state;
}

void StudioEngine::Shared::update(const std::function<void(State&)>& change)
{
    const std::lock_guard lock(m_lock);
    change(m_state);
}

void StudioEngine::applyShared()
{
    const AppSettings& current = settings();
    const bool preparing = current.studioMode && editingSceneID() != liveScene().id;
    auto previewScene = preparing ? std::make_shared<const SceneFormat>(editingScene()[current.previewFormat]) : nullptr;
    shared->update([&, fps = outputFPS(), muted = audioMuted(), hidden = cameraHidden()](Shared::State& state) {
        state.previewFormat = current.previewFormat;
        state.previewScene.swap(previewScene);
        state.fps = fps;
        state.offsetHostTicks = toHostTicks(current.audioOffsetMs / 1000);
        state.muted = muted;
        state.cameraHidden = hidden;
    });
}

void StudioEngine::setAudioMuted(bool muted)
{
    audioMuted = muted;
    applyCaptionMutes();
    applyShared();
}

void StudioEngine::setCameraHidden(bool hidden)
{
    cameraHidden = hidden;
    applyShared();
}

void StudioEngine::toggleFullscreen()
{
    const bool open = !isFullscreen();
    shared->update([&](Shared::State& state) { state.fullscreen = open; });
    isFullscreen = open;
}

int StudioEngine::outputFPS() const
{
    return std::min(settings().fps, m_fpsGovernor.cap.value_or(settings().fps));
}

void StudioEngine::startRenderLoop()
{
    m_renderLoop->start(outputFPS());
}

// Camera 1 always runs: without an identifier it takes the first camera there is.
void StudioEngine::startCamera(int slot)
{
    CameraCapture& capture = *std::array{camera, camera2, camera3}.at(slot);
    const std::optional<QString> id = settings().camera(slot);
    if (id || slot == 0)
        return capture.start(id, outputFPS());
    capture.stop();
    (slot == 1 ? camera2Error : camera3Error) = std::nullopt;
}

void StudioEngine::adaptFrameRate(double renderRate, const RenderStatistics& render)
{
    using Action = FrameRateGovernor::Action;
    const int before = outputFPS();
    const Action action =
        m_fpsGovernor.check(settings().fps, renderRate, render.slow, render.ticks, render.worstMs, isLive() || isRecording());
    applySessionFrameRate(before);
    if (action == Action::capTo30) {
        showBanner(L("Ton Mac avait du mal à suivre %d images/s : passé à 30 pour cette séance. Ton réglage est gardé : il "
                     "revient tout seul quand le Mac respire.",
                       before),
            false, BannerAction{L("Remettre %d i/s", settings().fps), [this] { restoreChosenFrameRate(); }}, 30);
    } else if (action == Action::restore) {
        showBanner(L("Ton Mac suit de nouveau : retour à %d images/s.", outputFPS()));
    } else if (action == Action::hintDuringLive) {
        showBanner(L("Ton Mac a du mal à suivre %d images/s. Après le live, passe à 30 dans Réglages pour une image plus fluide.",
            before));
    }
}

void StudioEngine::restoreChosenFrameRate()
{
    if (isLive() || isRecording())
        return;
    const int before = outputFPS();
    m_fpsGovernor.clear();
    applySessionFrameRate(before);
    setBanner({});
}

void StudioEngine::applySessionFrameRate(int previous)
{
    if (outputFPS() == previous)
        return;
    for (int slot = 0; slot < AppSettings::cameraSlots; ++slot)
        startCamera(slot);
    applyShared();
    startRenderLoop();
    syncScreens(true);
}

} // namespace vellmore
