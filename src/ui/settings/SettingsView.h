// The settings window. Every change applies at once, except the stream keys, which wait for "Terminé". Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// Presents the settings as a sheet over `host` while `shown` holds.
View withSettingsSheet(View host, StudioEngine& engine, const Binding<bool>& shown);

} // namespace vellmore::ui
