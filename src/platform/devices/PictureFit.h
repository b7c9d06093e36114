// Fits a BGRA picture into another size without stretching or cutting it: scaled to the larger size that fits, centred, with
// black bars on two opposite sides. Any thread.
#pragma once

#include <QRectF>
#include <QSize>

#include <cstdint>

namespace vellmore {

// Where the picture lands, in the target's pixels (fractions included).
QRectF fittedRect(QSize picture, QSize target);

// `to` is filled whole. An equal size is a plain copy of the rows.
void fitPicture(const std::uint8_t* from, int fromStride, QSize fromSize, std::uint8_t* to, int toStride, QSize toSize);

} // namespace vellmore
