// Where saved replays, vertical clips and story images go. Any thread.
#pragma once

#include "base/AppPaths.h"
#include "base/Text.h"

namespace vellmore {

// It may not exist yet.
inline QString clipsFolder()
{
    return AppPaths::recordings() + '/' + L("Replays et clips");
}

} // namespace vellmore
