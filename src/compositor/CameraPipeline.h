// From a camera's frame to its picture on the canvas: background, smoothing, crop, mirror, grade, drawing and framing.
// Render thread, except `prefetch`.
#pragma once

#include "compositor/FileCache.h"
#include "compositor/Grade.h"
#include "compositor/PersonAnalysis.h"
#include "model/SceneElements.h"
#include "platform/gfx/Picture.h"

namespace vellmore {

class AirDrawing;

inline constexpr int cameraSlotCount = 3;

struct CameraSetup {
    CameraLook look;
    bool autoFrames = true;
    /// Counts the times that auto-framing was turned off: the focus of an earlier run is forgotten.
    int framingRun = 0;
};

/// One appearance of a camera in a scene.
struct CameraShot {
    int slot = 0;
    Frame frame;
    FrameBox crop;
    QRectF rect; ///< On the canvas.
    bool drawing = false;
};

class CameraPipeline {
public:
    explicit CameraPipeline(AirDrawing& airDrawing);

    void prefetch(const CameraLook& look);
    /// The camera's picture, covering `shot.rect` and cropped to it.
    gfx::Picture picture(const CameraShot& shot, const CameraSetup& setup);

private:
    /// What the retouched picture was made from. While it stays the same, as it does between the formats and scenes
    /// of one tick, the picture is reused.
    struct Retouch {
        Frame frame;
        Frame mask;
        CameraBackground background = CameraBackground::none;
        std::optional<QRectF> face;
        double smoothing = 0;

        gfx::Picture picture() const;
        bool operator==(const Retouch&) const = default;
    };

    struct Slot {
        Retouch retouch;
        gfx::Picture retouched;
        Grade grade;
        std::shared_ptr<const gfx::ColorCube> cube;
        std::optional<QPointF> focus; ///< In fractions of the cropped picture.
        int framingRun = 0;
    };

    gfx::Picture process(const CameraShot& shot, const CameraLook& look);
    const Slot& retouch(const CameraShot& shot, const CameraLook& look);
    std::shared_ptr<const gfx::ColorCube> cube(int slot, const CameraLook& look);
    std::shared_ptr<const CubeLUT> loadLUT(const CameraLook& look);
    gfx::Picture placeCamera(const gfx::Picture& picture, const CameraShot& shot, const CameraSetup& setup);
    QPointF focus(const CameraShot& shot, const CameraSetup& setup);

    AirDrawing& m_airDrawing;
    std::array<Slot, cameraSlotCount> m_slots;
    FileCache<CubeLUT> m_luts;
    PersonSegmenter m_segmenter;
    FaceLocator m_faces;
};

} // namespace vellmore
