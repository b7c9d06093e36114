// The main window's top bar and the controls in it. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

enum class BarWidth { full, compact, minimal };

/// Shows the widest of its variants that fits. When not even the narrowest does, it leaves out the status and
/// says so in `isStatusCrowdedOut`, for the window to show it elsewhere.
View TopBar(StudioEngine& engine, const Binding<bool>& showSettings, const Binding<bool>& isStatusCrowdedOut);
View TopBarStatus(StudioEngine& engine);

View HealthButton(StudioEngine& engine);
View SmoothingButton(StudioEngine& engine);
View LUTMenu(StudioEngine& engine, BarWidth width);
View VirtualCameraMenu(StudioEngine& engine);
View RecordControl(StudioEngine& engine, BarWidth width);
View ReplayButton(StudioEngine& engine, BarWidth width);

/// The virtual camera menu's line for the microphone: its installation while it is missing or out of date.
void virtualMicItem(Menu& menu, StudioEngine& engine);
/// The virtual camera menu's last entry, after a separator: the removal of the studio's own camera and microphone,
/// while either is present.
void uninstallVirtualDevicesItem(Menu& menu, StudioEngine& engine, bool ownCameraPresent);

/// A chip's symbol, with its title in the full bar only.
View chipLabel(const char* symbol, const char* title, BarWidth width);
/// Medium while `on`, regular otherwise.
Value<Weight> emphasis(const Value<bool>& on);
/// The dark half of the second in which the logo's and the recorder's dots blink.
bool isBlinkDark(const StudioEngine& engine);

} // namespace vellmore::ui
