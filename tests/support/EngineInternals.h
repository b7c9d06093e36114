// What a test may look at inside the engine: the components, which views reach only through the engine's own calls.
#pragma once

#include "engine/StudioEngine.h"

namespace vellmore {

struct EngineInternals {
    static GlobalHotkeys& hotkeys(StudioEngine& engine) { return *engine.m_hotkeys; }
};

} // namespace vellmore
