// What the preview panel is made of. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// To be laid over `picture` and the room around it, in the same window. `notices` are centred over the handles;
/// the clicks that they do not use go to the editor.
View SceneEditor(StudioEngine& engine, QWidget* picture, View notices);
/// The game layouts in a game tab; elsewhere the scene layouts and the source picker.
View LayoutPicker(StudioEngine& engine, bool compact);
/// Empty unless the captured screen is the scene's main picture.
View ScreenFitToggle(StudioEngine& engine, bool compact);
View SourcePicker(StudioEngine& engine, bool compact);

} // namespace vellmore::ui
