// Everything inside the main window, and the sheets that it presents. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// What the menus ask of the window itself.
struct WindowCommands {
    Action showMainWindow;
    Action quit;
};

View ContentView(StudioEngine& engine, const WindowCommands& commands);

} // namespace vellmore::ui
