// A recipe for pixels: an ordered list of layers with an extent. Building one touches no pixel; `render`
// (Rasteriser.h) does. The origin is top-left and y grows downwards. A value, usable on any thread.
#pragma once

#include "base/VideoFrame.h"

#include <QColor>
#include <QRectF>

#include <memory>
#include <vector>

class QImage;

namespace vellmore::gfx {

class Bitmap;
class ColorCube;
struct Group;

/// One entry of a picture: a plain colour, a bitmap or a group of layers.
struct Layer {
    QRgb color = 0; ///< Premultiplied; used when there is neither bitmap nor group.
    std::shared_ptr<const Bitmap> bitmap;
    std::shared_ptr<const Group> group;

    /// The content's point (x, y) lands on (x * scaleX + offset.x, y * scaleY + offset.y).
    double scaleX = 1;
    double scaleY = 1;
    QPointF offset;
    QRectF clip;
    double opacity = 1;
    bool snapsToPixels = true;

    QRectF map(const QRectF& content) const;
    /// The same colour, placed, clipped and faded alike, whatever bitmap or group each holds.
    bool looksAlike(const Layer& other) const;
};

/// Whatever cannot be drawn (no pixels, a rectangle that is empty, negative or not finite) gives the empty
/// picture, on which every operation is harmless.
class Picture {
public:
    Picture() = default;
    /// Moving video, shown without a copy; empty for a null frame.
    explicit Picture(const Frame& frame);
    /// A still. It remembers the sizes it is shown at, so keep the picture rather than the image.
    explicit Picture(const QImage& image);
    Picture(const QColor& color, const QRectF& rect);

    bool isEmpty() const { return m_extent.isEmpty(); }
    QRectF extent() const { return m_extent; }
    double width() const { return m_extent.width(); }
    double height() const { return m_extent.height(); }
    const std::vector<Layer>& layers() const { return m_layers; }

    /// Lays `top` over this picture.
    void add(const Picture& top);
    [[nodiscard]] Picture over(Picture below) const;

    [[nodiscard]] Picture translated(QPointF by) const;
    /// About the origin.
    [[nodiscard]] Picture scaled(double factor) const;
    [[nodiscard]] Picture scaledAbout(QPointF centre, double factor) const;
    /// Moved and scaled, each axis on its own, so that the extent becomes `rect`.
    [[nodiscard]] Picture stretchedTo(const QRectF& rect) const;
    /// Left and right exchanged, within the same extent.
    [[nodiscard]] Picture mirrored() const;
    [[nodiscard]] Picture cropped(const QRectF& rect) const;
    /// Bitmaps are put on whole pixels, which keeps text sharp; those of this picture are not, so that
    /// slow motion is smooth. They need a transparent border.
    [[nodiscard]] Picture unsnapped() const;

    [[nodiscard]] Picture faded(double opacity) const;
    [[nodiscard]] Picture rounded(const QRectF& rect, double radius) const;
    /// Kept as far as `mask` is opaque.
    [[nodiscard]] Picture masked(const Picture& mask) const;
    /// For opaque pictures.
    [[nodiscard]] Picture graded(std::shared_ptr<const ColorCube> cube) const;

private:
    Picture(Layer layer, const QRectF& extent);
    Picture transformed(double scaleX, double scaleY, QPointF offset) const;
    Picture grouped(Group group, const QRectF& extent) const;

    std::vector<Layer> m_layers;
    QRectF m_extent;
};

/// Layers that are flattened together, then graded, masked and rounded as one.
struct Group {
    Picture content;
    std::shared_ptr<const ColorCube> cube;
    Picture mask;
    QRectF roundedRect;
    double radius = 0;
};

/// Whether a rectangle is finite and has an area.
bool isDrawable(const QRectF& rect);

} // namespace vellmore::gfx
