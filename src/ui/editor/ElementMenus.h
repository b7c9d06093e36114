// The menus that add elements to the edited scene, and those that act on one of them. Main thread only.
#pragma once

#include "model/EditorSelection.h"
#include "ui/kit/Menu.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

void fillAddMenu(Menu& menu, StudioEngine& engine);
/// On an element's frame in the preview. Some elements have no entry.
void fillHandleMenu(Menu& menu, StudioEngine& engine, EditorSelection element);
/// On its chip in the elements panel.
void fillChipMenu(Menu& menu, StudioEngine& engine, EditorSelection element);

/// Whether an image, a text, a web page or a nested scene is shown.
Binding<bool> visibility(StudioEngine& engine, EditorSelection element);

} // namespace vellmore::ui
