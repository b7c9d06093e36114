// The effects that need a pixel's neighbours. Unlike the operations of `Picture` they compute at once, at
// the lowest resolution that looks the same, on the calling thread.
#pragma once

#include "platform/gfx/Picture.h"

namespace vellmore::gfx {

/// A Gaussian blur within the picture's extent, its edge pixels repeated outwards.
Picture blurred(const Picture& picture, double sigma);

/// The layer that softens skin when laid over the opaque `picture`. It is full within `innerRadius` of
/// `centre`, gone at `outerRadius`, and spares edges such as the eyes and the mouth.
struct Softening {
    QPointF centre;
    double innerRadius = 0;
    double outerRadius = 0;
    double sigma = 0;
    double opacity = 0;
};
Picture softened(const Picture& picture, const Softening& softening);

/// A line of the given colour and width with round caps and joins.
struct Pen {
    QColor color;
    double width = 0;
};
/// For each list of pens, `lines` drawn on a transparent picture of `size` with these pens, first to last.
/// The cost grows with the lines' length but not with the number of pens.
std::vector<Picture> stroked(
    const std::vector<std::vector<QPointF>>& lines, QSize size, const std::vector<std::vector<Pen>>& penSets);

/// The silhouette of `image`, grown by `reach` pixels all round, in `color`.
QImage outlineOf(const QImage& image, const QColor& color, double reach);
/// The blurred silhouette of `image`, in `color`.
QImage shadowOf(const QImage& image, const QColor& color, double sigma);

} // namespace vellmore::gfx
