// A compositor on a clock moved by hand, and frames of plain colours to feed it.
#pragma once

#include "base/AppPaths.h"
#include "compositor/Compositor.h"
#include "platform/gfx/Rasteriser.h"
#include "support/Pictures.h"

namespace vellmore::test {

constexpr QRgb red = 0xFFFF0000;
constexpr QRgb green = 0xFF00FF00;
constexpr QRgb blue = 0xFF0000FF;
constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb black = 0xFF000000;
constexpr QRgb background = 0xFF0A0A0A;
constexpr auto horizontal = CanvasFormat::horizontal;
constexpr auto vertical = CanvasFormat::vertical;

inline Frame plain(QRgb color, QSize size = {640, 360})
{
    return gfx::render({QColor::fromRgba(color), {{}, size}}, size);
}

/// Red, green above; blue, white below.
inline Frame quadrants(QSize size = {640, 360})
{
    gfx::Picture picture(red, {0, 0, 1, 1});
    picture.add({green, {1, 0, 1, 1}});
    picture.add({blue, {0, 1, 1, 1}});
    picture.add({white, {1, 1, 1, 1}});
    return gfx::render(picture.stretchedTo({{}, size}), size);
}

/// A photograph of the `photos` folder, put in `rect` on a grey frame.
inline Frame photograph(const QString& name, const QRectF& rect, QSize size)
{
    const gfx::Picture photo(QImage(sourcePath("tests/compositor/photos/" + name)));
    return gfx::render(photo.stretchedTo(rect).over({Qt::gray, {{}, size}}), size);
}

/// The smallest rectangle around the pixels that satisfy `matches`.
inline QRect boundsOf(const Frame& frame, const std::function<bool(QRgb)>& matches)
{
    QRect bounds;
    for (int y = 0; y < frame->height(); ++y) {
        const std::span row(reinterpret_cast<const QRgb*>(frame->row(y)), frame->width());
        if (const auto first = std::ranges::find_if(row, matches); first != row.end()) {
            const auto last = std::find_if(row.rbegin(), row.rend(), matches).base();
            bounds |= QRect(int(first - row.begin()), y, int(last - first), 1);
        }
    }
    return bounds;
}

inline QRect boundsOf(const Frame& frame, QRgb color)
{
    return boundsOf(frame, [color](QRgb pixel) { return pixel == color; });
}

inline QRect boundsUnlike(const Frame& frame, QRgb color)
{
    return boundsOf(frame, [color](QRgb pixel) { return pixel != color; });
}

class CompositorFixture : public testing::Test {
protected:
    CompositorFixture()
    {
        scene.showCamera = false;
        compositor.setAutoFrameSlots({});
    }

    static StudioScene sceneOf(const SceneFormat& content) { return {.horizontal = content, .vertical = content}; }

    /// A scene that shows only the camera of that slot, on the whole canvas.
    static StudioScene cameraScene(int slot)
    {
        SceneFormat content;
        content.showCamera = slot == 0;
        content.showCamera2 = slot == 1;
        content.camera2Box = FrameBox::full();
        return sceneOf(content);
    }

    Frame drawn(CanvasFormat format = horizontal, double scale = 1)
    {
        return Compositor::makeSampleBuffer(compositor.render(scene, format, inputs), format, 0, scale);
    }

    Frame program(CanvasFormat format = horizontal)
    {
        return Compositor::makeSampleBuffer(compositor.renderProgram(format, inputs, true), format, 0);
    }

    std::atomic<double> now = 1000;
    Compositor compositor{[this] { return now.load(); }};
    SceneFormat scene;
    FrameInputs inputs;
};

} // namespace vellmore::test

inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.width() << 'x' << rect.height() << " at " << rect.x() << ", " << rect.y();
}
