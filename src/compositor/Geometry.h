// The few rules by which every picture is put on the canvas. Pure: any thread.
#pragma once

#include "model/CanvasFormat.h"
#include "model/SceneElements.h"
#include "platform/gfx/Picture.h"

namespace vellmore {

QRectF canvasRect(CanvasFormat format);
/// The part of `whole` that a box of fractions stands for.
QRectF rectOf(const FrameBox& box, const QRectF& whole);

enum class Placement {
    fit, ///< All of the picture shows.
    fill ///< It covers the rectangle, and what overflows is cut.
};

/// Scaled without distortion, centred on `rect` and cropped to it.
gfx::Picture place(const gfx::Picture& picture, const QRectF& rect, Placement placement);
/// The part that `box` keeps, moved to the origin.
gfx::Picture crop(const gfx::Picture& picture, const FrameBox& box);
/// With the corners of an inset.
gfx::Picture rounded(const gfx::Picture& picture, const QRectF& rect);

} // namespace vellmore
