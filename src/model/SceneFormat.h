// The content and arrangement of a scene on one canvas, with the arithmetic of its layouts.
// An aspect is always a height divided by a width. Plain values: any thread.
#pragma once

#include "model/CanvasFormat.h"
#include "model/SceneElements.h"

namespace vellmore {

// The screen's aspect wherever the real one is not known yet.
inline constexpr double defaultScreenAspect = 0.625;

enum class SceneLayout { camera, pip, split };
constexpr auto caseNames(SceneLayout)
{
    return std::array{"camera", "pip", "split"};
}

QString frenchLabel(SceneLayout layout);
QString label(SceneLayout layout);
QString label(SceneLayout layout, const ScreenSource& source);
QString symbol(SceneLayout layout);
constexpr bool usesScreen(SceneLayout layout)
{
    return layout != SceneLayout::camera;
}

namespace LayoutPreset {

struct Boxes {
    FrameBox camera;
    FrameBox screen;
};

// A centred box of that width which keeps the screen's proportions.
FrameBox fittedScreen(double width, CanvasFormat format, double screenAspect);
Boxes boxes(SceneLayout layout, CanvasFormat format, bool swap, double screenAspect);

} // namespace LayoutPreset

// Where the screen is drawn.
struct ScreenFrame {
    FrameBox box;
    bool fill = false; // It covers the canvas, and what overflows is cut.
    bool main = false; // It is the main picture rather than an inset.

    bool operator==(const ScreenFrame&) const = default;
};

struct SceneFormat {
    SceneLayout layout = SceneLayout::camera;
    ScreenSource screenSource;
    FrameBox screenCrop;
    std::optional<bool> screenFill; // Absent: `screenFills` decides.
    FrameBox cameraBox;
    FrameBox cameraCrop;
    bool showCamera2 = false;
    FrameBox camera2Box{0.04, 0.62, 0.26, 0.33};
    FrameBox camera2Crop;
    bool showCamera3 = false;
    FrameBox camera3Box{0.04, 0.04, 0.26, 0.26};
    FrameBox camera3Crop;
    FrameBox screenBox; // Its height is not used: it follows from the width and the aspect.
    bool splitSwap = false;
    bool showCamera = true;
    std::vector<OverlayItem> overlays;
    std::vector<TextItem> texts;
    std::vector<BrowserItem> browsers;
    std::vector<NestedScene> nested;
    bool showChat = false;
    bool showCaptions = true;
    double captionY = 0.82;
    bool showDrawing = false;
    bool showGuest = false;
    FrameBox guestBox{0.04, 0.04, 0.26, 0.26};
    FrameBox guestCrop;
    bool showMatch = false;
    FrameBox matchBox{0.2, 0.84, 0.6, 0.09};
    FrameBox chatBox{0.02, 0.45, 0.24, 0.5};

    SceneFormat();
    explicit SceneFormat(CanvasFormat format);

    void applyLayout(SceneLayout newLayout, CanvasFormat format, double screenAspect);

    // The aspect of the part of the screen that `screenCrop` keeps.
    double croppedAspect(double aspect) const;
    // These three take the cropped aspect.
    bool screenIsMain(double aspect, QSizeF canvas) const;
    bool screenFills(double aspect, QSizeF canvas) const;
    ScreenFrame screenFrame(double aspect, QSizeF canvas) const;

    bool operator==(const SceneFormat&) const;
};

} // namespace vellmore
