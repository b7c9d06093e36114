#include "platform/gfx/ColorCube.h"

#include "platform/gfx/RowKernels.h"
#include "platform/gfx/Workers.h"

#include <algorithm>
#include <cmath>

namespace vellmore::gfx {
namespace {

constexpr int planeEntries = ColorCube::size * ColorCube::size;
constexpr int entries = planeEntries * ColorCube::size;
/// A full component reads the corners beyond the last entry, with no weight.
constexpr int padding = planeEntries + ColorCube::size + 1;

/// Also turns a NaN into 0.
float unit(float value)
{
    return value > 0 ? std::min(value, 1.0F) : 0;
}

uint32_t premultiplied(Rgba color)
{
    const float alpha = unit(color.alpha) * 255;
    const auto byte = [alpha](float component) { return static_cast<uint32_t>(unit(component) * alpha + 0.5F); };
    return byte(1) << 24 | byte(color.red) << 16 | byte(color.green) << 8 | byte(color.blue);
}

} // namespace

ColorCube::ColorCube(const std::function<Rgba(Rgba)>& change)
    : m_table(entries + padding, row::alphaBits)
{
    const auto level = [](int index) { return static_cast<float>(index) / (size - 1); };
    inParallel(size, [&](int blue) {
        auto entry = m_table.begin() + blue * planeEntries;
        for (int green = 0; green < size; ++green) {
            for (int red = 0; red < size; ++red)
                *entry++ = premultiplied(change({level(red), level(green), level(blue)}));
        }
    });
    m_opaque = std::ranges::all_of(m_table, [](uint32_t entry) { return entry >= row::alphaBits; });
}

float exposed(float component, float stops)
{
    // The sRGB curve, there and back.
    const float light = component <= 0.04045F ? component / 12.92F : std::pow((component + 0.055F) / 1.055F, 2.4F);
    const float changed = light * std::exp2(stops);
    return changed <= 0.0031308F ? changed * 12.92F : 1.055F * std::pow(changed, 1 / 2.4F) - 0.055F;
}

} // namespace vellmore::gfx
