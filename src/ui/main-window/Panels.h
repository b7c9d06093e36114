// The panels and the sheet that the main window is made of. Main thread only.
#pragma once

#include "model/CanvasFormat.h"
#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// The tabs, the scenes of the shown tab, the transition and, in studio mode, the button that sends a scene on air.
View ScenesPanel(StudioEngine& engine);
View TransitionPicker(StudioEngine& engine, bool compact);
/// The chat above the scrolling sound and music panels.
View SideColumn(StudioEngine& engine);
View DestinationList(StudioEngine& engine);
/// The last look before a live; open while `engine.showGoLiveConfirm` holds.
View GoLiveSheet(StudioEngine& engine);

/// The small size always shows ratios.
View FormatToggle(Binding<CanvasFormat> selection, bool compact, bool ratioLabels);

} // namespace vellmore::ui
