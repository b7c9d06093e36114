// The "scènes d'origine": one saved copy of all tabs and scenes, with its own copies of their media, that the user can come
// back to. It lives in the support folder. One thread at a time; these calls wait for the disk.
#pragma once

#include "model/SettingsJson.h"

namespace vellmore::ScenePreset {

bool exists();
// On failure the previous preset is still whole.
[[nodiscard]] bool save(const SceneSet& set);
// The saved tabs and scenes, once the media that they lack is back in the overlays folder. Nothing without a usable preset.
std::optional<SceneSet> recall();
// The same, leaving the overlays folder alone.
std::optional<SceneSet> stored();

} // namespace vellmore::ScenePreset
