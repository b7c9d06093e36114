// The editor's selection survives clicks in the views that work on it, and goes with a click anywhere else in
// the main window. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// Keeps the view's rectangle in `engine.selectionZones` under `zone` for as long as it is on screen.
View keepsSelection(View view, StudioEngine& engine, const QString& zone);

/// For the root of the main window.
View deselectsOnClickElsewhere(View root, StudioEngine& engine);

} // namespace vellmore::ui
