// Turns rendered BGRA frames into what the encoders take: limited-range BT.709 in 4:2:0. Private to this folder;
// runs on the encoders' threads.
#pragma once

#include "base/VideoFrame.h"
#include "platform/media/EncodingSupport.h"

#include <QSize>

namespace vellmore::media {

// `frame` cut to the shape of `size` and scaled to it. However many outputs ask for a frame at one size, it is
// converted once: they share the pixels, which must not be written to.
FramePtr sharedYuvPicture(const Frame& frame, QSize size);

// Converts premultiplied BGRA pixels, as if they lay over black. Both sides of `size` are even.
FramePtr convertToYuv(const std::uint8_t* pixels, std::ptrdiff_t stride, QSize size);

} // namespace vellmore::media
