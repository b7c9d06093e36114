// The settings sections through which the user connects each platform's account. Each is a `Section`, to be put in a `Form`.
// Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

View TwitchAccountSection(StudioEngine& engine);
View KickAccountSection(StudioEngine& engine);
View YouTubeAccountSection(StudioEngine& engine);

} // namespace vellmore::ui
