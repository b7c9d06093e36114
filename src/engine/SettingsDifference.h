// Which fields of the settings a write changed, for the steps that reconfigure the components. Main thread.
#pragma once

#include "engine/StudioEngine.h"

namespace vellmore {

// changed(&AppSettings::a, &AppSettings::b): is either field now different from what it was? The record is read afresh at
// each call, since a step between two calls may have written it again.
struct SettingsDifference {
    const AppSettings& previous;
    const StudioEngine& engine;

    bool operator()(auto... fields) const { return ((engine.settings().*fields != previous.*fields) || ...); }
};

} // namespace vellmore
