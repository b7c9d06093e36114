// Where the user chooses what the platforms show about the live: its title and its category. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

// Edits the two settings that are sent to every platform when a live starts. `showApply` adds a button that sends them now.
View LiveInfoEditor(StudioEngine& engine, bool showApply);
// The same as a section of the settings.
View LiveInfoSection(StudioEngine& engine);

// Edits what the Twitch channel shows at present.
View TwitchChannelEditor(StudioEngine& engine);

} // namespace vellmore::ui
