// The vectorised loops of the rasteriser, each over one row of premultiplied BGRA pixels. The best
// instruction set of the processor is picked at run time. Private to this folder; any thread.
#pragma once

#include <cstdint>

namespace vellmore::gfx::row {

/// Weights and opacities are fixed-point numbers, with this value standing for 1.
constexpr uint32_t one = 256;
/// The widest vector, in pixels: how far `resample` may read past what it needs.
constexpr int overrun = 16;
constexpr uint32_t alphaBits = 0xFF000000;

void fill(uint32_t* out, int count, uint32_t pixel);
/// Copies, and sets `forcedBits` in every pixel.
void copy(uint32_t* out, const uint32_t* in, int count, uint32_t forcedBits);
/// `a` at weight 0, `b` at weight `one`. Here and in `resample` and `sample`, a weight is below `one`.
void mix(uint32_t* out, const uint32_t* a, const uint32_t* b, int count, uint32_t weight, uint32_t forcedBits);
/// A weight below `one` as the tables of `resample` and `sample` hold it: in 15-bit fixed point, twice over.
constexpr uint32_t tableWeight(uint32_t weight)
{
    return (weight << 7) * 0x10001;
}
/// Pixel i mixes `in[index[i]]` and its right neighbour, by `weight[i]` from `tableWeight`. The indices run one way, by
/// steps of at most 2.
/// Both tables must be readable for `overrun` more entries, and `in` for `2 * overrun + 1` more pixels.
void resample(uint32_t* out, const uint32_t* in, const int32_t* index, const uint32_t* weight, int count);
/// As `mix` of `upper` and `lower`, then `resample`, over the longest start of the row that reads no further than `width`
/// pixels into them; returns how many pixels it wrote, a multiple of the vector's width.
int sample(uint32_t* out, const uint32_t* upper, const uint32_t* lower, uint32_t rowWeight, uint32_t forcedBits,
    const int32_t* index, const uint32_t* weight, int count, int width);
/// Each pixel averages a square of two by two from the rows `upper` and `lower`, each read for `2 * count` pixels.
/// Rows are averaged first, then columns, each rounded up.
void halve(uint32_t* out, const uint32_t* upper, const uint32_t* lower, int count);
/// Lays `top` over `pixels`.
void blend(uint32_t* pixels, const uint32_t* top, int count, uint32_t opacity);
/// Lays the premultiplied `color` over `pixels`, as `blend` would from a row of it.
void blendColor(uint32_t* pixels, int count, uint32_t color, uint32_t opacity);
/// Multiplies `pixels` by the alpha of `mask`.
void applyMask(uint32_t* pixels, const uint32_t* mask, int count);
/// Replaces opaque `pixels` by their colour in the table of a `ColorCube`.
void applyCube(uint32_t* pixels, const uint32_t* table, int count);
/// As `copy`, then `applyCube`, in one pass.
void applyCube(uint32_t* out, const uint32_t* in, const uint32_t* table, int count, uint32_t forcedBits);

} // namespace vellmore::gfx::row
