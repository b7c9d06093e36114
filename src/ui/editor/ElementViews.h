// What the elements panel is made of: the chips, and the inspector of each kind of element. Main thread only.
#pragma once

#include "model/SceneElements.h"
#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// A row of one tile per element of the edited scene.
View ElementChips(StudioEngine& engine);

/// The four margins of a crop.
View CropControls(Value<QString> title, const Binding<FrameBox>& crop);
/// A crop as a zoom and a position, which keeps its proportions.
View FramingControls(Value<QString> title, const Binding<FrameBox>& crop);
/// The crop of a camera in this scene, and its look in all of them. Slots count from 0.
View CameraControls(StudioEngine& engine, int slot);
/// Empty once the text has left the edited scene.
View TextInspector(StudioEngine& engine, Uuid id);
View MatchInspector(StudioEngine& engine);
View DrawingInspector(StudioEngine& engine);

} // namespace vellmore::ui
