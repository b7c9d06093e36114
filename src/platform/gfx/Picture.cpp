#include "platform/gfx/Picture.h"

#include "platform/gfx/Bitmap.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace vellmore::gfx {
namespace {

QRectF common(const QRectF& a, const QRectF& b)
{
    return isDrawable(a) && isDrawable(b) ? a.intersected(b) : QRectF();
}

Layer layerOf(std::shared_ptr<const Bitmap> bitmap)
{
    Layer layer;
    layer.bitmap = std::move(bitmap);
    return layer;
}

} // namespace

bool isDrawable(const QRectF& rect)
{
    return rect.width() > 0 && rect.height() > 0 && std::isfinite(rect.right()) && std::isfinite(rect.bottom());
}

QRectF Layer::map(const QRectF& content) const
{
    const QRectF rect(content.x() * scaleX, content.y() * scaleY, content.width() * scaleX, content.height() * scaleY);
    return rect.normalized().translated(offset);
}

bool Layer::looksAlike(const Layer& other) const
{
    return color == other.color && scaleX == other.scaleX && scaleY == other.scaleY && offset == other.offset
        && clip == other.clip && opacity == other.opacity && snapsToPixels == other.snapsToPixels;
}

Picture::Picture(Layer layer, const QRectF& extent)
{
    if (!isDrawable(extent))
        return;
    layer.clip = extent;
    m_layers.push_back(std::move(layer));
    m_extent = extent;
}

Picture::Picture(const Frame& frame)
{
    if (frame)
        *this = Picture(layerOf(std::make_shared<Bitmap>(frame)), QRectF(0, 0, frame->width(), frame->height()));
}

Picture::Picture(const QImage& image)
{
    if (!image.isNull() && std::max(image.width(), image.height()) <= VideoFrame::largestSide)
        *this = Picture(layerOf(std::make_shared<Bitmap>(image)), image.rect());
}

Picture::Picture(const QColor& color, const QRectF& rect)
{
    Layer layer;
    layer.color = qPremultiply(color.rgba());
    *this = Picture(std::move(layer), rect);
}

void Picture::add(const Picture& top)
{
    m_layers.insert(m_layers.end(), top.m_layers.begin(), top.m_layers.end());
    m_extent = m_extent.united(top.m_extent);
}

Picture Picture::over(Picture below) const
{
    below.add(*this);
    return below;
}

Picture Picture::transformed(double scaleX, double scaleY, QPointF offset) const
{
    Layer change;
    change.scaleX = scaleX;
    change.scaleY = scaleY;
    change.offset = offset;

    Picture result = *this;
    result.m_extent = change.map(m_extent);
    if (!isDrawable(result.m_extent))
        return {};
    for (Layer& layer : result.m_layers) {
        layer.scaleX *= scaleX;
        layer.scaleY *= scaleY;
        layer.offset = QPointF(layer.offset.x() * scaleX, layer.offset.y() * scaleY) + offset;
        layer.clip = change.map(layer.clip);
    }
    return result;
}

Picture Picture::translated(QPointF by) const
{
    return transformed(1, 1, by);
}

Picture Picture::scaled(double factor) const
{
    return scaledAbout({}, factor);
}

Picture Picture::scaledAbout(QPointF centre, double factor) const
{
    return factor > 0 ? transformed(factor, factor, centre * (1 - factor)) : Picture();
}

Picture Picture::stretchedTo(const QRectF& rect) const
{
    if (isEmpty() || !isDrawable(rect))
        return {};
    const double scaleX = rect.width() / width();
    const double scaleY = rect.height() / height();
    return transformed(scaleX, scaleY, rect.topLeft() - QPointF(m_extent.x() * scaleX, m_extent.y() * scaleY));
}

Picture Picture::mirrored() const
{
    return transformed(-1, 1, {m_extent.left() + m_extent.right(), 0});
}

Picture Picture::cropped(const QRectF& rect) const
{
    Picture result;
    result.m_extent = common(m_extent, rect);
    for (Layer layer : m_layers) {
        layer.clip = common(layer.clip, result.m_extent);
        if (!layer.clip.isEmpty())
            result.m_layers.push_back(std::move(layer));
    }
    return result;
}

Picture Picture::unsnapped() const
{
    Picture result = *this;
    for (Layer& layer : result.m_layers)
        layer.snapsToPixels = false;
    return result;
}

Picture Picture::grouped(Group group, const QRectF& extent) const
{
    group.content = *this;
    Layer layer;
    layer.group = std::make_shared<Group>(std::move(group));
    return {std::move(layer), extent};
}

Picture Picture::faded(double opacity) const
{
    if (opacity >= 1)
        return *this;
    // Overlapping layers must be flattened first, or the lower would show through the upper.
    Picture result = m_layers.size() > 1 ? grouped({}, m_extent) : *this;
    for (Layer& layer : result.m_layers)
        layer.opacity *= opacity > 0 ? opacity : 0;
    return result;
}

Picture Picture::rounded(const QRectF& rect, double radius) const
{
    Group group;
    group.roundedRect = rect;
    group.radius = radius > 0 ? std::min({radius, rect.width() / 2, rect.height() / 2}) : 0;
    return grouped(std::move(group), common(m_extent, rect));
}

Picture Picture::masked(const Picture& mask) const
{
    Group group;
    group.mask = mask;
    return grouped(std::move(group), common(m_extent, mask.extent()));
}

Picture Picture::graded(std::shared_ptr<const ColorCube> cube) const
{
    if (!cube)
        return *this;
    Group group;
    group.cube = std::move(cube);
    return grouped(std::move(group), m_extent);
}

} // namespace vellmore::gfx
