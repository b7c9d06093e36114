// The first-run assistant: six steps from an empty studio to a first live, in a sheet over the main window. What it
// changes goes to the settings and the keyring at once; it keeps nothing of its own between showings. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// Presents the assistant over `host` while the engine asks for it.
View withOnboardingSheet(View host, StudioEngine& engine);

} // namespace vellmore::ui
