// Each platform's brand colour, for the interface and for the chat on the program picture alike. Pure: any thread.
#pragma once

#include "model/Destination.h"

#include <array>

namespace vellmore {

// Red, green and blue in sRGB, from 0 to 1.
constexpr std::array<double, 3> platformColor(Platform platform)
{
    switch (platform) {
    case Platform::twitch: return {0.569, 0.275, 1.0};
    case Platform::youtube: return {1.0, 0.0, 0.2};
    case Platform::kick: return {0.325, 0.988, 0.094};
    case Platform::tiktok: return {0.996, 0.173, 0.333};
    case Platform::instagram: return {0.882, 0.188, 0.424};
    case Platform::custom: break;
    }
    return {0.6, 0.6, 0.62};
}

} // namespace vellmore
