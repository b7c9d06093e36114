// How the pictures of two scenes are mixed while the program passes from one to the other. Pure: any thread.
#pragma once

#include "model/TransitionStyle.h"
#include "platform/gfx/Picture.h"

namespace vellmore {

/// `progress` runs evenly from 0 to 1, and is eased here. The scenes are opaque and cover `canvas`.
gfx::Picture transition(
    TransitionStyle style, const gfx::Picture& from, const gfx::Picture& to, double progress, const QRectF& canvas);

} // namespace vellmore
