// Turns a picture into pixels, on the CPU. Any thread may call it; it returns when the pixels are there.
#pragma once

#include "platform/gfx/Picture.h"

namespace vellmore::gfx {

/// The part of `picture` from the origin to `size`, in a pooled frame; transparent where no layer lies.
/// Null for a size that no frame can have.
std::shared_ptr<VideoFrame> render(const Picture& picture, QSize size);

} // namespace vellmore::gfx
