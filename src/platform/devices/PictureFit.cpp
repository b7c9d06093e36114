#include "platform/devices/PictureFit.h"

#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vellmore {

QRectF fittedRect(QSize picture, QSize target)
{
    if (picture.isEmpty() || target.isEmpty())
        return {};
    const double scale = std::min(double(target.width()) / picture.width(), double(target.height()) / picture.height());
    const double width = scale * picture.width();
    const double height = scale * picture.height();
    return {(target.width() - width) / 2, (target.height() - height) / 2, width, height};
}

void fitPicture(const std::uint8_t* from, int fromStride, QSize fromSize, std::uint8_t* to, int toStride, QSize toSize)
{
    if (toSize.isEmpty())
        return;
    if (fromSize == toSize) {
        libyuv::CopyPlane(from, fromStride, to, toStride, toSize.width() * 4, toSize.height());
        return;
    }
    const QRectF place = fittedRect(fromSize, toSize);
    const QRect pixels = QRect(QPoint(int(std::lround(place.left())), int(std::lround(place.top()))),
        QPoint(int(std::lround(place.right())) - 1, int(std::lround(place.bottom())) - 1))
                             .intersected(QRect(QPoint(), toSize));
    constexpr std::uint32_t black = 0xff000000;
    const auto bar = [&](QRect area) {
        if (!area.isEmpty())
            libyuv::ARGBRect(to, toStride, area.x(), area.y(), area.width(), area.height(), black);
    };
    if (pixels.isEmpty() || fromSize.isEmpty()) {
        bar(QRect(QPoint(), toSize));
        return;
    }
    bar(QRect(0, 0, toSize.width(), pixels.top()));
    bar(QRect(0, pixels.bottom() + 1, toSize.width(), toSize.height() - pixels.bottom() - 1));
    bar(QRect(0, pixels.top(), pixels.left(), pixels.height()));
    bar(QRect(pixels.right() + 1, pixels.top(), toSize.width() - pixels.right() - 1, pixels.height()));
    libyuv::ARGBScale(from, fromStride, fromSize.width(), fromSize.height(),
        to + std::ptrdiff_t(pixels.top()) * toStride + std::ptrdiff_t(pixels.left()) * 4, toStride, pixels.width(),
        pixels.height(), libyuv::kFilterBilinear);
}

} // namespace vellmore
