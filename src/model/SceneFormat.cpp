#include "model/SceneFormat.h"

#include "base/Text.h"

#include <algorithm>
#include <cmath>

namespace vellmore {
namespace {

constexpr double smallestDivisor = 0.01;

// The height, in canvas units, of a picture of that width and aspect.
double heightOf(double width, double aspect, QSizeF canvas)
{
    return canvas.width() * width * aspect / canvas.height();
}

FrameBox centred(double width, double aspect, QSizeF canvas)
{
    const double height = heightOf(width, aspect, canvas);
    return {(1 - width) / 2, (1 - height) / 2, width, height};
}

// The lower right corner: 16:9 on the landscape canvas, 4:5 on the portrait one.
FrameBox insetCamera(CanvasFormat format)
{
    if (format == CanvasFormat::horizontal)
        return {0.715, 0.7, 0.26, 0.26};
    const double height = heightOf(0.47, 5.0 / 4, canvasSize(format));
    return {0.5, 0.975 - height, 0.47, height};
}

LayoutPreset::Boxes splitBoxes(CanvasFormat format, bool swap, double screenAspect)
{
    const double fullHeight = heightOf(1, screenAspect, canvasSize(format));
    const double firstHalf = swap ? 0.5 : 0;
    const double secondHalf = 0.5 - firstHalf;
    if (format == CanvasFormat::horizontal) {
        const double height = fullHeight / 2;
        return {.camera = {secondHalf, 0, 0.5, 1}, .screen = {firstHalf, (1 - height) / 2, 0.5, height}};
    }
    const double height = std::min(fullHeight, 0.5);
    const double width = fullHeight > 0.5 ? height / fullHeight : 1;
    return {.camera = {0, firstHalf, 1, 0.5}, .screen = {(1 - width) / 2, secondHalf + (0.5 - height) / 2, width, height}};
}

} // namespace

QString frenchLabel(SceneLayout layout)
{
    return entryOf(layout, std::array{"Caméra", "Capture + caméra", "Moitié-moitié"});
}

QString label(SceneLayout layout)
{
    return L(frenchLabel(layout));
}

QString label(SceneLayout layout, const ScreenSource& source)
{
    return layout == SceneLayout::pip ? L("%@ + caméra", source.label()) : label(layout);
}

QString symbol(SceneLayout layout)
{
    return entryOf(layout, std::array{"person.crop.rectangle", "rectangle.inset.topright.filled", "rectangle.split.2x1"});
}

FrameBox LayoutPreset::fittedScreen(double width, CanvasFormat format, double screenAspect)
{
    return centred(width, screenAspect, canvasSize(format));
}

LayoutPreset::Boxes LayoutPreset::boxes(SceneLayout layout, CanvasFormat format, bool swap, double screenAspect)
{
    if (layout == SceneLayout::split)
        return splitBoxes(format, swap, screenAspect);
    const FrameBox fullWidth = fittedScreen(1, format, screenAspect);
    if (layout == SceneLayout::camera)
        return {FrameBox::full(), fullWidth};
    return {insetCamera(format), fullWidth.height > 1 ? fittedScreen(1 / fullWidth.height, format, screenAspect) : fullWidth};
}

SceneFormat::SceneFormat()
    : SceneFormat(CanvasFormat::horizontal)
{
}

SceneFormat::SceneFormat(CanvasFormat format)
    : screenBox(LayoutPreset::fittedScreen(1, format, defaultScreenAspect))
{
    if (format == CanvasFormat::vertical)
        chatBox = {0.04, 0.6, 0.6, 0.3};
}

bool SceneFormat::operator==(const SceneFormat&) const = default;

void SceneFormat::applyLayout(SceneLayout newLayout, CanvasFormat format, double screenAspect)
{
    const LayoutPreset::Boxes preset = LayoutPreset::boxes(newLayout, format, splitSwap, screenAspect);
    layout = newLayout;
    cameraBox = preset.camera;
    screenBox = preset.screen;
}

double SceneFormat::croppedAspect(double aspect) const
{
    return aspect * screenCrop.height / std::max(smallestDivisor, screenCrop.width);
}

bool SceneFormat::screenIsMain(double aspect, QSizeF canvas) const
{
    if (layout == SceneLayout::split)
        return false;
    const double width = screenBox.width;
    const double height = heightOf(width, aspect, canvas);
    const bool isCentred = std::abs(screenBox.x + width / 2 - 0.5) < 0.04 && std::abs(screenBox.y + height / 2 - 0.5) < 0.06;
    const bool spansCanvas = width >= 0.99 || height >= 0.95;
    return isCentred && spansCanvas;
}

bool SceneFormat::screenFills(double aspect, QSizeF canvas) const
{
    // A whole display loses little at its edges on a landscape canvas; a window would lose its controls.
    const bool automatic = screenSource.kind == ScreenSource::Kind::display && canvas.width() >= canvas.height();
    return screenIsMain(aspect, canvas) && screenFill.value_or(automatic);
}

ScreenFrame SceneFormat::screenFrame(double aspect, QSizeF canvas) const
{
    if (!screenIsMain(aspect, canvas))
        return {.box = {screenBox.x, screenBox.y, screenBox.width, heightOf(screenBox.width, aspect, canvas)}};
    if (screenFills(aspect, canvas))
        return {.box = FrameBox::full(), .fill = true, .main = true};
    const double width = std::min(1.0, canvas.height() / std::max(smallestDivisor, aspect) / canvas.width());
    return {.box = centred(width, aspect, canvas), .main = true};
}

} // namespace vellmore
