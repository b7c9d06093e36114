// Reads the still images that users put in their scenes. Slow, so never on the render thread.
#pragma once

#include <QImage>

namespace vellmore::gfx {

/// A PNG, JPEG, GIF (its first frame), WebP, TIFF, BMP or HEIC file, recognised by its content: upright, in
/// sRGB, and reduced to 4096 pixels a side. Null when it is missing, malformed or too large to decode.
QImage readImage(const QString& path);

} // namespace vellmore::gfx
