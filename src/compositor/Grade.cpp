#include "compositor/Grade.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellmore {
namespace {

constexpr float greenHue = 120;
constexpr float blueHue = 225;
/// Shadows have no reliable hue.
constexpr float darkestKeyed = 0.15F;
/// Within this share of the tolerance, a colour is gone; over the rest it fades back in.
constexpr float fullyKeyedShare = 0.6F;

float finiteOr(double value, float fallback)
{
    const auto narrowed = static_cast<float>(value);
    return std::isfinite(narrowed) ? narrowed : fallback;
}

/// In degrees. `spread` is the largest component minus the smallest.
float hueOf(const gfx::Rgba& color, float largest, float spread)
{
    if (spread <= 0)
        return 0;
    float sixths = (color.red - color.green) / spread + 4;
    if (largest == color.red)
        sixths = (color.green - color.blue) / spread;
    else if (largest == color.green)
        sixths = (color.blue - color.red) / spread + 2;
    return 60 * sixths + (sixths < 0 ? 360 : 0);
}

gfx::Rgba eachComponent(const gfx::Rgba& color, auto change)
{
    return {change(color.red), change(color.green), change(color.blue)};
}

} // namespace

float Grade::Key::alpha(const gfx::Rgba& color) const
{
    const float strength = static_cast<float>(percent) / 100;
    const auto [smallest, largest] = std::minmax({color.red, color.green, color.blue});
    const float spread = largest - smallest;
    if (largest <= darkestKeyed || spread / largest <= 0.45F - 0.3F * strength)
        return 1;
    const float tolerance = 25 + 40 * strength;
    const float distance = std::abs(hueOf(color, largest, spread) - (blue ? blueHue : greenHue));
    if (distance >= tolerance)
        return 1;
    return std::max((distance / tolerance - fullyKeyedShare) / (1 - fullyKeyedShare), 0.0F);
}

Grade Grade::of(const CameraLook& look, std::shared_ptr<const CubeLUT> lut)
{
    Grade grade{finiteOr(look.exposure, 0), finiteOr(look.contrast, 1), finiteOr(look.saturation, 1)};
    if (lut && look.lutStrength > 0) {
        grade.lut = std::move(lut);
        grade.lutStrength = static_cast<float>(std::min(look.lutStrength, 1.0));
    }
    if (look.keyEnabled)
        grade.key = Key{look.keyBlue, static_cast<int>(std::clamp(finiteOr(100 * look.keyStrength, 50), -1000.0F, 1000.0F))};
    return grade;
}

std::shared_ptr<const gfx::ColorCube> Grade::cube() const
{
    if (*this == Grade())
        return nullptr;
    constexpr float lastLevel = gfx::ColorCube::size - 1;
    std::array<float, gfx::ColorCube::size> exposedLevels{};
    for (size_t level = 0; level < exposedLevels.size(); ++level)
        exposedLevels[level] = gfx::exposed(static_cast<float>(level) / lastLevel, exposure);

    return std::make_shared<gfx::ColorCube>([&](gfx::Rgba color) {
        color = eachComponent(color, [&](float value) { return exposedLevels[static_cast<size_t>(value * lastLevel + 0.5F)]; });
        const float luma = 0.2126F * color.red + 0.7152F * color.green + 0.0722F * color.blue;
        color = eachComponent(color,
            [&](float value) { return std::clamp((luma + (value - luma) * saturation - 0.5F) * contrast + 0.5F, 0.0F, 1.0F); });
        if (lut)
            color = gfx::between(color, lut->lookUp(color), lutStrength);
        color.alpha = key ? key->alpha(color) : 1;
        return color;
    });
}

} // namespace vellmore
