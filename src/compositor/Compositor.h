// Turns the scene model and the latest video into the program picture of each canvas format.
// Any thread may call the setters. The four drawing calls belong to the render thread, which copies the state once per
// picture and never waits for a file or an analysis: what is not ready yet is left out of that picture.
#pragma once

#include "compositor/AirDrawing.h"
#include "compositor/FrameInputs.h"
#include "model/CameraLook.h"
#include "model/StudioScene.h"
#include "model/TransitionStyle.h"

#include <atomic>
#include <set>

namespace vellmore {

class SceneRenderer;
class StingerPlayer;
struct SceneContext;

class Compositor {
public:
    struct ChatLine {
        QString user;
        QString text;
        QColor color;

        bool operator==(const ChatLine&) const = default;
    };

    static constexpr double alertDuration = 6;
    static constexpr double defaultCaptionHold = 2.5;

    /// `now` gives seconds, on any thread.
    explicit Compositor(std::function<double()> now = hostSeconds);
    ~Compositor();

    /// Every scene, for those that others nest. Their images are read ahead.
    void setScenes(const std::vector<StudioScene>& scenes);
    void setProgram(const StudioScene& scene, bool animated);
    void setTransition(TransitionStyle style, double duration, double stingerCut = defaultStingerCut);
    void setAutoFrameSlots(const std::set<int>& cameraSlots);
    void setMatch(const MatchSettings& match);
    void setGuestSource(const std::optional<ScreenSource>& source);
    void setDrawingSlot(int slot);
    void setLooks(const CameraLook& first, const CameraLook& second, const CameraLook& third);
    void setCaption(const QString& text, int track, double hold = defaultCaptionHold);
    void setCaptionStyle(const CaptionSettings& style);
    void showAlert(const QString& text, const QString& symbol);
    /// The oldest line first.
    void setChat(const std::vector<ChatLine>& lines);

    /// The scene on air, with its transition and the alert.
    gfx::Picture renderProgram(CanvasFormat format, const FrameInputs& inputs, bool captions = false);
    /// One scene alone, as the preview of studio mode shows it.
    gfx::Picture render(const SceneFormat& scene, CanvasFormat format, const FrameInputs& inputs);
    gfx::Picture addCaptions(const gfx::Picture& picture, CanvasFormat format);
    /// Computes the pixels, at the canvas size times `scale`; a scale below 1 never shrinks them. Null on failure.
    static Frame makeSampleBuffer(const gfx::Picture& picture, CanvasFormat format, HostTime pts, double scale = 1);

    /// Set once, before the first picture; it must outlive the last.
    StingerPlayer* stinger = nullptr;
    /// Animated texts hold still while the user drags.
    std::atomic<bool> textAnimationsPaused = false;
    AirDrawing airDrawing;

private:
    struct State;

    State snapshot();
    SceneContext contextOf(const State& state, CanvasFormat format, const FrameInputs& inputs) const;
    gfx::Picture withTransition(const State& state, const SceneContext& context);
    gfx::Picture withAlert(gfx::Picture picture, const State& state, CanvasFormat format);
    gfx::Picture withCaption(gfx::Picture picture, const State& state, CanvasFormat format);

    const std::function<double()> m_now;
    std::mutex m_lock;
    const std::unique_ptr<State> m_state;

    struct Caches;
    const std::unique_ptr<Caches> m_caches;
    const std::unique_ptr<SceneRenderer> m_scenes;
};

} // namespace vellmore
