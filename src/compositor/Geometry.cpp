#include "compositor/Geometry.h"

#include <algorithm>

namespace vellmore {

QRectF canvasRect(CanvasFormat format)
{
    return {QPointF(), canvasSize(format)};
}

QRectF rectOf(const FrameBox& box, const QRectF& whole)
{
    return {whole.x() + box.x * whole.width(), whole.y() + box.y * whole.height(), box.width * whole.width(),
        box.height * whole.height()};
}

gfx::Picture place(const gfx::Picture& picture, const QRectF& rect, Placement placement)
{
    if (picture.isEmpty())
        return {};
    const double across = rect.width() / picture.width();
    const double down = rect.height() / picture.height();
    const gfx::Picture scaled = picture.scaled(placement == Placement::fill ? std::max(across, down) : std::min(across, down));
    return scaled.translated(rect.center() - scaled.extent().center()).cropped(rect);
}

gfx::Picture crop(const gfx::Picture& picture, const FrameBox& box)
{
    const QRectF cut = rectOf(box, picture.extent());
    return box == FrameBox::full() ? picture : picture.cropped(cut).translated(-cut.topLeft());
}

gfx::Picture rounded(const gfx::Picture& picture, const QRectF& rect)
{
    constexpr double radiusPerSide = 0.06;
    return picture.rounded(rect, radiusPerSide * std::min(rect.width(), rect.height()));
}

} // namespace vellmore
