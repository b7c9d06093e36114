// The merged chat of the platforms, with what the user must know about its connections and a bar to reply. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

// With `onFold` the header has a button that calls it; with `large`, one that flips it. The host decides on the height.
View ChatPanel(StudioEngine& engine, Action onFold = {}, std::optional<Binding<bool>> large = {});

} // namespace vellmore::ui
