// Any chain of per-pixel colour changes, tabulated once so that it costs one look-up per pixel.
// Immutable, so any thread may use it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vellmore::gfx {

/// An encoded colour with components from 0 to 1, not premultiplied.
struct Rgba {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
};

/// The opaque colour that is `a` at 0 and `b` at 1.
inline Rgba between(const Rgba& a, const Rgba& b, float t)
{
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}

class ColorCube {
public:
    /// Entries along each axis.
    static constexpr int size = 64;

    /// `change` is called from several threads. What it returns is clamped.
    explicit ColorCube(const std::function<Rgba(Rgba)>& change);

    /// Whether no colour becomes see-through.
    bool isOpaque() const { return m_opaque; }
    /// Premultiplied BGRA; red varies fastest, then green, then blue.
    const uint32_t* table() const { return m_table.data(); }

private:
    std::vector<uint32_t> m_table;
    bool m_opaque = true;
};

/// An encoded component after its light was multiplied by 2^`stops`.
float exposed(float component, float stops);

} // namespace vellmore::gfx
