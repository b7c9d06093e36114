// Shows the frames of a display layer in an ordinary widget, so that handles and messages can lie over it.
// Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class DisplayLayer;
}

namespace vellmore::ui {

/// The whole picture on black, clipped to the view's `radius` and outlined by its `border`. It stretches unless
/// it is given a size, and costs nothing while hidden. It tells `layer` its size, so that the renderer makes the picture
/// at that size; until a picture of its size arrives, it scales the frame itself. `layer` must outlive it.
View PreviewLayerView(DisplayLayer& layer);

} // namespace vellmore::ui
