// Draws one scene on its canvas, layer by layer. Render thread, except `prefetch`.
#pragma once

#include "compositor/AnimatedTextRenderer.h"
#include "compositor/CameraPipeline.h"
#include "compositor/Compositor.h"

namespace vellmore {

/// What any scene may show besides its own elements.
struct SceneResources {
    using SceneTable = std::map<Uuid, StudioScene>;
    using ChatLines = std::vector<Compositor::ChatLine>;

    std::shared_ptr<const SceneTable> allScenes = std::make_shared<SceneTable>();
    std::array<CameraSetup, cameraSlotCount> cameras;
    int drawingSlot = 0;
    std::optional<ScreenSource> guestSource;
    std::shared_ptr<const ChatLines> chatLines = std::make_shared<ChatLines>();
    int chatVersion = 0;
    gfx::Picture matchImage;
};

/// What stays the same for all the scenes of one picture.
struct SceneContext {
    CanvasFormat format;
    const FrameInputs& inputs;
    const SceneResources& resources;
    /// The clock of the text animations; absent while they hold still.
    std::optional<double> textTime;
};

class SceneRenderer {
public:
    explicit SceneRenderer(AirDrawing& airDrawing);

    void prefetch(const StudioScene& scene);
    void prefetch(const CameraLook& look) { m_cameras.prefetch(look); }

    /// Opaque, and exactly as large as the canvas.
    gfx::Picture render(const SceneFormat& scene, const SceneContext& context);

private:
    gfx::Picture render(const SceneFormat& scene, const SceneContext& context, int depth);
    gfx::Picture screen(const SceneFormat& scene, const SceneContext& context);
    gfx::Picture backdrop(const Frame& frame, const FrameBox& crop, const gfx::Picture& screen, const QRectF& canvas);
    gfx::Picture overlay(const OverlayItem& item, const SceneContext& context);
    gfx::Picture cameras(const SceneFormat& scene, const SceneContext& context);
    gfx::Picture nested(const NestedScene& item, const SceneContext& context, int depth);
    gfx::Picture chat(const FrameBox& box, const SceneContext& context);
    gfx::Picture text(const TextItem& item, const SceneContext& context);

    CameraPipeline m_cameras;
    FileCache<gfx::Picture> m_images;
    PictureCache m_texts{65};
    Cache<QSizeF> m_textSizes{65};
    PictureCache m_chatPanels{8};
    int m_chatVersion = 0;
    AnimatedTextRenderer m_animatedText;
    int m_nestedLeft = 0;

    /// The blurred bands of the screen frames shown last, which both scenes of a fade share.
    struct Backdrop {
        std::weak_ptr<const VideoFrame> frame;
        FrameBox crop;
        QRectF canvas;
        gfx::Picture picture;
    };
    std::vector<Backdrop> m_backdrops;
};

} // namespace vellmore
