// The top bar's button that shows whether the desktop's screen sharing is off, ready or in use, and its
// panel that explains how to let a colleague help. Main thread.
#pragma once

#include "ui/kit/View.h"

namespace vellmore::ui {

View RemoteControlButton();

} // namespace vellmore::ui
