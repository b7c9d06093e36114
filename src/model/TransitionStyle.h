// How the program passes from one scene to the next. Pure: any thread.
#pragma once

#include "model/Enums.h"

namespace vellmore {

enum class TransitionStyle { cut, fade, fadeBlack, slide, wipe, zoom, stinger };
constexpr auto caseNames(TransitionStyle)
{
    return std::array{"cut", "fade", "fadeBlack", "slide", "wipe", "zoom", "stinger"};
}

QString label(TransitionStyle style);
QString symbol(TransitionStyle style);

} // namespace vellmore
