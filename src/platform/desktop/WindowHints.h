// What our floating windows need of an X server beyond what Qt offers. Main thread.
#pragma once

#include <QtGlobal>

namespace vellmore::desktop {

/// False on X11 without a compositor, where the clear parts of a window show black.
bool blendsTranslucentWindows();

/// Asks the window manager to show a mapped window on every desktop. Wayland has no such request.
void showOnAllDesktops(quintptr window);

} // namespace vellmore::desktop
