// The sound desk, the music player, and the views of the call guest. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// The program's loudness, the two tracks with their effects, and the voice chat.
View AudioPanel(StudioEngine& engine);
/// The music player, and the sound of the crowd.
View AlbumPanel(StudioEngine& engine);

/// Adds the submenu that makes a running application the guest.
void GuestMenu(Menu& menu, StudioEngine& engine);
/// The guest's voice, for its inspector.
View GuestControls(StudioEngine& engine);

} // namespace vellmore::ui
