// The two panels in which a scene is put together. Both work on the edited scene's previewed canvas, and share the engine's
// selection. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// The picture with its handles, the layout pickers and, in studio mode, a monitor of the program. It stretches both ways.
View PreviewPanel(StudioEngine& engine);
/// What the scene holds, the menu that adds to it, and the inspector of the selected element.
View SceneElementsPanel(StudioEngine& engine);

} // namespace vellmore::ui
