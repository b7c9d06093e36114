// Highway compiles this file once per instruction set. A pixel stays in one 32-bit lane, and its
// channels are multiplied two at a time: blue with red, then green with alpha.
#include "platform/gfx/RowKernels.h"

#include "platform/gfx/ColorCube.h"

#include <algorithm>
#include <cstring>

// clang-format off
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gfx/RowKernels.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

HWY_BEFORE_NAMESPACE();
namespace vellmore::gfx::row {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

using Tag = hn::CappedTag<uint32_t, overrun>;
using IndexTag = hn::RebindToSigned<Tag>;
using Pixels = hn::Vec<Tag>;

HWY_INLINE int lanes()
{
    return static_cast<int>(hn::Lanes(Tag()));
}

HWY_INLINE Pixels splat(uint32_t value)
{
    return hn::Set(Tag(), value);
}

/// A pair of channels, each in its own 16-bit half of the lane. No product or mix of a channel and a weight leaves its half,
/// so the halves are worked on as lanes of their own, whose multiplications are cheaper. Without vectors, a lane cannot be
/// split, and whole lanes give the same result.
#if HWY_TARGET == HWY_SCALAR
using PairTag = Tag;
#else
using PairTag = hn::Repartition<uint16_t, Tag>;
#endif

HWY_INLINE Pixels evenChannels(Pixels pixels)
{
    return hn::And(pixels, splat(0x00FF00FF));
}

/// The high byte of each 16-bit half, moved to its low byte: the odd channels of a pixel, or in `joined` a rounded mix.
HWY_INLINE Pixels oddChannels(Pixels pixels)
{
#if HWY_TARGET == HWY_SCALAR
    return evenChannels(hn::ShiftRight<8>(pixels));
#else
    return hn::BitCast(Tag(), hn::ShiftRight<8>(hn::BitCast(PairTag(), pixels)));
#endif
}

/// Joins two pairs of channels that were multiplied by weights adding up to `one`.
HWY_INLINE Pixels joined(Pixels even, Pixels odd)
{
    const Pixels half = splat(0x00800080);
    return hn::Or(oddChannels(hn::Add(even, half)), hn::And(hn::Add(odd, half), splat(0xFF00FF00)));
}

/// `weight`, from the low half of each lane, in both.
HWY_INLINE Pixels forBothHalves(Pixels weight)
{
#if HWY_TARGET == HWY_SCALAR
    return weight;
#else
    return hn::Or(weight, hn::ShiftLeft<16>(weight));
#endif
}

HWY_INLINE Pixels timesWeight(Pixels pair, Pixels weight)
{
    return hn::BitCast(Tag(), hn::Mul(hn::BitCast(PairTag(), pair), hn::BitCast(PairTag(), forBothHalves(weight))));
}

HWY_INLINE Pixels weighted(Pixels pixels, Pixels weight)
{
    return joined(timesWeight(evenChannels(pixels), weight), timesWeight(oddChannels(pixels), weight));
}

/// `a` at weight 0, `b` at `one`, with each weight as `tableWeight` gives it.
HWY_INLINE Pixels mixedBy(Pixels a, Pixels b, Pixels tabled)
{
#if HWY_TARGET == HWY_SCALAR
    const Pixels weight = hn::ShiftRight<7>(hn::And(tabled, splat(0xFFFF)));
    const auto channels = [&](Pixels from, Pixels to)
                              HWY_ATTR { return hn::Add(hn::ShiftLeft<8>(from), hn::Mul(hn::Sub(to, from), weight)); };
    return joined(channels(evenChannels(a), evenChannels(b)), channels(oddChannels(a), oddChannels(b)));
#else
    // `from + ((to - from) * weight + 128) / 256`, rounded down, which is a rounded multiplication in 15-bit fixed point.
    using SignedPairTag = hn::Repartition<int16_t, Tag>;
    const auto fixedPoint = hn::BitCast(SignedPairTag(), tabled);
    const auto channels = [&](Pixels from, Pixels to) HWY_ATTR {
        const auto start = hn::BitCast(SignedPairTag(), from);
        const auto step = hn::MulFixedPoint15(hn::Sub(hn::BitCast(SignedPairTag(), to), start), fixedPoint);
        return hn::BitCast(Tag(), hn::Add(start, step));
    };
    return hn::Or(channels(evenChannels(a), evenChannels(b)), hn::ShiftLeft<8>(channels(oddChannels(a), oddChannels(b))));
#endif
}

/// The same, with `weight` below `one`.
HWY_INLINE Pixels mixed(Pixels a, Pixels b, uint32_t weight)
{
    return mixedBy(a, b, splat(tableWeight(weight)));
}

/// `pixels * alpha / 255`, rounded exactly, so that an opaque pixel stays opaque under any layer.
HWY_INLINE Pixels timesAlpha(Pixels pixels, Pixels alpha)
{
#if HWY_TARGET == HWY_SCALAR
    const auto channels = [&](Pixels pair) HWY_ATTR {
        const Pixels product = hn::Mul(pair, alpha);
        return hn::Add(product, oddChannels(hn::Add(product, splat(0x00800080))));
    };
    return joined(channels(evenChannels(pixels)), channels(oddChannels(pixels)));
#else
    // For a product p of two channels, (p + 128) * 257 / 65536, rounded down, is p / 255 rounded.
    const auto factor = hn::BitCast(PairTag(), forBothHalves(alpha));
    const auto channels = [&](Pixels pair) HWY_ATTR {
        const auto product = hn::Add(hn::Mul(hn::BitCast(PairTag(), pair), factor), hn::Set(PairTag(), 128));
        return hn::BitCast(Tag(), hn::MulHigh(product, hn::Set(PairTag(), 257)));
    };
    return hn::Or(channels(evenChannels(pixels)), hn::ShiftLeft<8>(channels(oddChannels(pixels))));
#endif
}

/// Frames are larger than the cache, and the processor's own read-ahead starts afresh at every page and every layer.
HWY_INLINE void fetchAhead(const uint32_t* pixels)
{
    constexpr uintptr_t distance = 2048;
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(pixels) + distance));
}

/// Stores `step(a[i], b[i])` for a whole row; the last, partial vector goes through copies.
template <class Step>
HWY_INLINE void transform(uint32_t* out, const uint32_t* a, const uint32_t* b, int count, Step step)
{
    int i = 0;
    for (; i + lanes() <= count; i += lanes()) {
        fetchAhead(a + i);
        fetchAhead(b + i);
        fetchAhead(out + i);
        hn::StoreU(step(hn::LoadU(Tag(), a + i), hn::LoadU(Tag(), b + i)), Tag(), out + i);
    }
    if (i == count)
        return;
    const size_t bytes = static_cast<size_t>(count - i) * sizeof(uint32_t);
    uint32_t lastA[overrun] = {};
    uint32_t lastB[overrun] = {};
    std::memcpy(lastA, a + i, bytes);
    std::memcpy(lastB, b + i, bytes);
    hn::StoreU(step(hn::LoadU(Tag(), lastA), hn::LoadU(Tag(), lastB)), Tag(), lastA);
    std::memcpy(out + i, lastA, bytes);
}

void fillRow(uint32_t* out, int count, uint32_t pixel)
{
    transform(out, out, out, count, [=](Pixels, Pixels) HWY_ATTR { return splat(pixel); });
}

void copyRow(uint32_t* out, const uint32_t* in, int count, uint32_t forcedBits)
{
    transform(out, in, in, count, [=](Pixels pixels, Pixels) HWY_ATTR { return hn::Or(pixels, splat(forcedBits)); });
}

void mixRow(uint32_t* out, const uint32_t* a, const uint32_t* b, int count, uint32_t weight, uint32_t forcedBits)
{
    transform(
        out, a, b, count, [=](Pixels from, Pixels to) HWY_ATTR { return hn::Or(mixed(from, to, weight), splat(forcedBits)); });
}

/// One vector of output needs at most two of input, so shuffles stand in for slow gathers.
HWY_INLINE Pixels resampled(const uint32_t* in, const int32_t* index, const uint32_t* weight)
{
    const int32_t first = std::min(index[0], index[lanes() - 1]);
    const auto offset = hn::Sub(hn::LoadU(IndexTag(), index), hn::Set(IndexTag(), first));
    const auto lane = hn::IndicesFromVec(Tag(), hn::And(offset, hn::Set(IndexTag(), lanes() - 1)));
    const auto inFirstVector = hn::RebindMask(Tag(), hn::Lt(offset, hn::Set(IndexTag(), lanes())));
    const auto picked = [&](const uint32_t* from) HWY_ATTR {
        return hn::IfThenElse(inFirstVector, hn::TableLookupLanes(hn::LoadU(Tag(), from), lane),
            hn::TableLookupLanes(hn::LoadU(Tag(), from + lanes()), lane));
    };
    return mixedBy(picked(in + first), picked(in + first + 1), hn::LoadU(Tag(), weight));
}

void resampleRow(uint32_t* out, const uint32_t* in, const int32_t* index, const uint32_t* weight, int count)
{
    int i = 0;
    for (; i + lanes() <= count; i += lanes()) {
        fetchAhead(out + i);
        hn::StoreU(resampled(in, index + i, weight + i), Tag(), out + i);
    }
    if (i == count)
        return;
    uint32_t last[overrun];
    hn::StoreU(resampled(in, index + i, weight + i), Tag(), last);
    std::memcpy(out + i, last, static_cast<size_t>(count - i) * sizeof(uint32_t));
}

/// As `resampled`, from the two source rows themselves: each vector of them is mixed once, and both taps are picked from it.
HWY_INLINE Pixels sampled(const uint32_t* upper, const uint32_t* lower, Pixels rowWeight, uint32_t forcedBits,
    const int32_t* index, const uint32_t* weight)
{
    const int32_t first = std::min(index[0], index[lanes() - 1]);
    const auto offset = hn::Sub(hn::LoadU(IndexTag(), index), hn::Set(IndexTag(), first));
    const auto vertical = [&](int at) HWY_ATTR {
        return mixedBy(hn::LoadU(Tag(), upper + first + at), hn::LoadU(Tag(), lower + first + at), rowWeight);
    };
    const Pixels low = vertical(0);
    const Pixels high = vertical(lanes());
    const auto picked = [&](decltype(offset) at) HWY_ATTR {
        const auto lane = hn::IndicesFromVec(Tag(), hn::And(at, hn::Set(IndexTag(), lanes() - 1)));
        const auto inLow = hn::RebindMask(Tag(), hn::Lt(at, hn::Set(IndexTag(), lanes())));
        return hn::IfThenElse(inLow, hn::TableLookupLanes(low, lane), hn::TableLookupLanes(high, lane));
    };
    return hn::Or(
        mixedBy(picked(offset), picked(hn::Add(offset, hn::Set(IndexTag(), 1))), hn::LoadU(Tag(), weight)), splat(forcedBits));
}

int sampleRow(uint32_t* out, const uint32_t* upper, const uint32_t* lower, uint32_t rowWeight, uint32_t forcedBits,
    const int32_t* index, const uint32_t* weight, int count, int width)
{
    const Pixels along = splat(tableWeight(rowWeight));
    int i = 0;
    for (; i + lanes() <= count && std::min(index[i], index[i + lanes() - 1]) + 2 * lanes() <= width; i += lanes()) {
        fetchAhead(upper + index[i]);
        fetchAhead(lower + index[i]);
        hn::StoreU(sampled(upper, lower, along, forcedBits, index + i, weight + i), Tag(), out + i);
    }
    return i;
}

/// Each byte of the result is the average of those of `a` and `b`, rounded up.
uint32_t averaged(uint32_t a, uint32_t b)
{
    return (a | b) - (((a ^ b) & 0xFEFEFEFE) >> 1);
}

void halveRow(uint32_t* out, const uint32_t* upper, const uint32_t* lower, int count)
{
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    using Bytes = hn::Repartition<uint8_t, Tag>;
    const auto down = [](const uint32_t* a, const uint32_t* b) HWY_ATTR {
        return hn::BitCast(
            Tag(), hn::AverageRound(hn::BitCast(Bytes(), hn::LoadU(Tag(), a)), hn::BitCast(Bytes(), hn::LoadU(Tag(), b))));
    };
    for (; i + lanes() <= count; i += lanes()) {
        fetchAhead(upper + 2 * i);
        fetchAhead(lower + 2 * i);
        const Pixels left = down(upper + 2 * i, lower + 2 * i);
        const Pixels right = down(upper + 2 * i + lanes(), lower + 2 * i + lanes());
        const auto even = hn::BitCast(Bytes(), hn::ConcatEven(Tag(), right, left));
        const auto odd = hn::BitCast(Bytes(), hn::ConcatOdd(Tag(), right, left));
        hn::StoreU(hn::BitCast(Tag(), hn::AverageRound(even, odd)), Tag(), out + i);
    }
#endif
    for (; i < count; ++i)
        out[i] = averaged(averaged(upper[2 * i], lower[2 * i]), averaged(upper[2 * i + 1], lower[2 * i + 1]));
}

HWY_INLINE Pixels over(Pixels top, Pixels below)
{
    return hn::Add(top, timesAlpha(below, hn::ShiftRight<24>(hn::Not(top))));
}

void blendRow(uint32_t* pixels, const uint32_t* top, int count, uint32_t opacity)
{
    if (opacity == one) {
        transform(pixels, top, pixels, count, [](Pixels a, Pixels b) HWY_ATTR { return over(a, b); });
        return;
    }
    transform(pixels, top, pixels, count, [=](Pixels a, Pixels b) HWY_ATTR { return over(weighted(a, splat(opacity)), b); });
}

void blendColorRow(uint32_t* pixels, int count, uint32_t color, uint32_t opacity)
{
    const Pixels top = opacity == one ? splat(color) : weighted(splat(color), splat(opacity));
    transform(pixels, pixels, pixels, count, [=](Pixels below, Pixels) HWY_ATTR { return over(top, below); });
}

void maskRow(uint32_t* pixels, const uint32_t* mask, int count)
{
    transform(pixels, pixels, mask, count, [](Pixels a, Pixels b) HWY_ATTR { return timesAlpha(a, hn::ShiftRight<24>(b)); });
}

/// Tetrahedral interpolation: from the cell's darkest corner to its brightest, along the axes in the
/// order of their fractions. Four look-ups a pixel, against eight for trilinear.
HWY_INLINE Pixels lookedUp(Pixels pixels, const uint32_t* table)
{
    constexpr uint32_t size = ColorCube::size;
    constexpr uint32_t perLevel = ((size - 1) * one * one + 127) / 255;
    constexpr uint32_t diagonal = 1 + size + size * size;

    Pixels corner = hn::Zero(Tag());
    // The fraction goes in the high half and the axis's step in the low one, so that they sort together.
    const auto axis = [&](Pixels channel, uint32_t step) HWY_ATTR {
        const Pixels level = hn::And(channel, splat(0xFF));
        const Pixels position = hn::ShiftRight<8>(hn::Add(hn::Mul(level, splat(perLevel)), splat(one / 2)));
        corner = hn::Add(corner, hn::Mul(hn::ShiftRight<8>(position), splat(step)));
        return hn::Or(hn::ShiftLeft<16>(hn::And(position, splat(0xFF))), splat(step));
    };
    const Pixels red = axis(hn::ShiftRight<16>(pixels), 1);
    const Pixels green = axis(hn::ShiftRight<8>(pixels), size);
    const Pixels blue = axis(pixels, size * size);
    const Pixels largest = hn::Max(red, hn::Max(green, blue));
    const Pixels smallest = hn::Min(red, hn::Min(green, blue));
    const Pixels high = hn::ShiftRight<16>(largest);
    const Pixels middle = hn::ShiftRight<16>(hn::Xor(hn::Xor(hn::Xor(red, green), blue), hn::Xor(largest, smallest)));
    const Pixels low = hn::ShiftRight<16>(smallest);

    // Loaded one by one: on the AMD processor measured, that beat its gather instruction by a tenth of what a keyed
    // camera costs.
    Pixels even = hn::Zero(Tag());
    Pixels odd = hn::Zero(Tag());
    const auto add = [&](Pixels offset, Pixels weight) HWY_ATTR {
        alignas(64) uint32_t entries[overrun];
        hn::Store(hn::Add(corner, offset), Tag(), entries);
        for (int i = 0; i < lanes(); ++i)
            entries[i] = table[entries[i]];
        const Pixels entry = hn::Load(Tag(), entries);
        even = hn::Add(even, hn::Mul(evenChannels(entry), weight));
        odd = hn::Add(odd, hn::Mul(oddChannels(entry), weight));
    };
    add(hn::Zero(Tag()), hn::Sub(splat(one), high));
    add(hn::And(largest, splat(0xFFFF)), hn::Sub(high, middle));
    add(hn::Sub(splat(diagonal), hn::And(smallest, splat(0xFFFF))), hn::Sub(middle, low));
    add(splat(diagonal), low);
    return joined(even, odd);
}

// Without being told, the compiler calls the look-up for each vector, and sets up its constants every time.
HWY_FLATTEN void cubeRow(uint32_t* pixels, const uint32_t* table, int count)
{
    const auto step = [=](Pixels a, Pixels) HWY_ATTR __attribute__((always_inline))
    {
        return lookedUp(a, table);
    };
    transform(pixels, pixels, pixels, count, step);
}

HWY_FLATTEN void copyCubeRow(uint32_t* out, const uint32_t* in, const uint32_t* table, int count, uint32_t forcedBits)
{
    const auto step = [=](Pixels a, Pixels) HWY_ATTR __attribute__((always_inline))
    {
        return lookedUp(hn::Or(a, splat(forcedBits)), table);
    };
    transform(out, in, in, count, step);
}

} // namespace HWY_NAMESPACE
} // namespace vellmore::gfx::row
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vellmore::gfx::row {

HWY_EXPORT(fillRow);
HWY_EXPORT(copyRow);
HWY_EXPORT(mixRow);
HWY_EXPORT(resampleRow);
HWY_EXPORT(sampleRow);
HWY_EXPORT(halveRow);
HWY_EXPORT(blendRow);
HWY_EXPORT(blendColorRow);
HWY_EXPORT(maskRow);
HWY_EXPORT(cubeRow);
HWY_EXPORT(copyCubeRow);

void fill(uint32_t* out, int count, uint32_t pixel)
{
    HWY_DYNAMIC_DISPATCH(fillRow)(out, count, pixel);
}

void copy(uint32_t* out, const uint32_t* in, int count, uint32_t forcedBits)
{
    HWY_DYNAMIC_DISPATCH(copyRow)(out, in, count, forcedBits);
}

void mix(uint32_t* out, const uint32_t* a, const uint32_t* b, int count, uint32_t weight, uint32_t forcedBits)
{
    HWY_DYNAMIC_DISPATCH(mixRow)(out, a, b, count, weight, forcedBits);
}

void resample(uint32_t* out, const uint32_t* in, const int32_t* index, const uint32_t* weight, int count)
{
    HWY_DYNAMIC_DISPATCH(resampleRow)(out, in, index, weight, count);
}

int sample(uint32_t* out, const uint32_t* upper, const uint32_t* lower, uint32_t rowWeight, uint32_t forcedBits,
    const int32_t* index, const uint32_t* weight, int count, int width)
{
    return HWY_DYNAMIC_DISPATCH(sampleRow)(out, upper, lower, rowWeight, forcedBits, index, weight, count, width);
}

void halve(uint32_t* out, const uint32_t* upper, const uint32_t* lower, int count)
{
    HWY_DYNAMIC_DISPATCH(halveRow)(out, upper, lower, count);
}

void blend(uint32_t* pixels, const uint32_t* top, int count, uint32_t opacity)
{
    HWY_DYNAMIC_DISPATCH(blendRow)(pixels, top, count, opacity);
}

void blendColor(uint32_t* pixels, int count, uint32_t color, uint32_t opacity)
{
    HWY_DYNAMIC_DISPATCH(blendColorRow)(pixels, count, color, opacity);
}

void applyMask(uint32_t* pixels, const uint32_t* mask, int count)
{
    HWY_DYNAMIC_DISPATCH(maskRow)(pixels, mask, count);
}

void applyCube(uint32_t* pixels, const uint32_t* table, int count)
{
    HWY_DYNAMIC_DISPATCH(cubeRow)(pixels, table, count);
}

void applyCube(uint32_t* out, const uint32_t* in, const uint32_t* table, int count, uint32_t forcedBits)
{
    HWY_DYNAMIC_DISPATCH(copyCubeRow)(out, in, table, count, forcedBits);
}

} // namespace vellmore::gfx::row
#endif
