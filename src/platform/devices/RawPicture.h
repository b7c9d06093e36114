// A picture as a camera or a screen hands it over, and its conversion to a frame. The sizes come from another process, so
// they are checked against the memory that is really there. Any thread.
#pragma once

#include "base/VideoFrame.h"

#include <array>
#include <span>

namespace vellmore {

enum class PixelEncoding { bgrx, rgbx, yuy2, uyvy, nv12, i420, mjpeg };

struct RawPlane {
    std::span<const std::uint8_t> bytes;
    int stride = 0; // 0 when the producer does not say
};

struct RawPicture {
    PixelEncoding encoding = PixelEncoding::bgrx;
    QSize size;
    std::array<RawPlane, 3> planes; // planes may also follow one another in the first
    bool isBT709 = false; // else BT.601
    bool isFullRange = false;
};

// Opaque. Null for a picture that is cut short or damaged.
std::shared_ptr<VideoFrame> convertRawPicture(const RawPicture& picture);

// Copies 32-bit pixels whose fourth byte means nothing, and makes it an opaque alpha.
void copyAsOpaque(const std::uint8_t* from, int fromStride, std::uint8_t* to, int toStride, QSize size);

} // namespace vellmore
