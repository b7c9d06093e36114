// Highway compiles this file once per instruction set. A pixel stays in one 32-bit lane, whose two 16-bit halves hold blue
// and red, or green and alpha; one multiply-add of 16-bit halves weighs a pair of channels at once.
#include "platform/media/YuvRows.h"

// clang-format off
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/media/YuvRows.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

HWY_BEFORE_NAMESPACE();
namespace vellmore::media::yuv {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
void lumaVectors(const uint32_t* pixels, uint8_t* luma, int width)
{
    lumaPixels(pixels, luma, width);
}

void chromaVectors(const uint32_t* upper, const uint32_t* lower, uint8_t* cb, uint8_t* cr, int width)
{
    chromaPixels(upper, lower, cb, cr, width);
}
#else
using Tag = hn::ScalableTag<uint32_t>;
using Pixels = hn::Vec<Tag>;
using SumTag = hn::RebindToSigned<Tag>;
using Sums = hn::Vec<SumTag>;
using HalfTag = hn::Repartition<int16_t, Tag>;
using ByteTag = hn::Rebind<uint8_t, SumTag>;

HWY_INLINE Pixels splat(uint32_t value)
{
    return hn::Set(Tag(), value);
}

HWY_INLINE Pixels blueAndRed(Pixels pixels)
{
    return hn::And(pixels, splat(0x00FF00FF));
}

HWY_INLINE Pixels greenAndAlpha(Pixels pixels)
{
    return blueAndRed(hn::ShiftRight<8>(pixels));
}

/// Weights for the low and the high half of a lane.
HWY_INLINE hn::Vec<HalfTag> weights(int low, int high)
{
    return hn::BitCast(HalfTag(), splat(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

/// Blue, green and red by their weights, and `offset`, shifted down by `bits`.
template <int bits>
HWY_INLINE Sums weighed(Pixels blueRed, Pixels greenAlpha, int red, int green, int blue, int offset)
{
    const SumTag sums;
    Sums spare = hn::Zero(sums);
    Sums total =
        hn::ReorderWidenMulAccumulate(sums, hn::BitCast(HalfTag(), blueRed), weights(blue, red), hn::Set(sums, offset), spare);
    total = hn::ReorderWidenMulAccumulate(sums, hn::BitCast(HalfTag(), greenAlpha), weights(green, 0), total, spare);
    return hn::ShiftRight<bits>(hn::RearrangeToOddPlusEven(total, spare));
}

HWY_INLINE void store(Sums values, uint8_t* out)
{
    hn::StoreU(hn::DemoteTo(ByteTag(), values), ByteTag(), out);
}

/// Four vectors of values, which the weights keep between 16 and 240, as bytes in their order. Taking the low half of each
/// lane twice costs fewer shuffles than narrowing each vector apart.
HWY_INLINE void storeFour(Sums first, Sums second, Sums third, Sums fourth, uint8_t* out)
{
    const hn::Repartition<uint16_t, Tag> halves;
    const hn::Repartition<uint8_t, Tag> bytes;
    const auto low = hn::ConcatEven(halves, hn::BitCast(halves, second), hn::BitCast(halves, first));
    const auto high = hn::ConcatEven(halves, hn::BitCast(halves, fourth), hn::BitCast(halves, third));
    hn::StoreU(hn::ConcatEven(bytes, hn::BitCast(bytes, high), hn::BitCast(bytes, low)), bytes, out);
}

HWY_INLINE Sums lumaOf(const uint32_t* pixels)
{
    const Pixels p = hn::LoadU(Tag(), pixels);
    return weighed<weightBits>(blueAndRed(p), greenAndAlpha(p), lumaRed, lumaGreen, lumaBlue, lumaOffset);
}

void lumaVectors(const uint32_t* pixels, uint8_t* luma, int width)
{
    const int lanes = static_cast<int>(hn::Lanes(Tag()));
    int x = 0;
    for (; x + 4 * lanes <= width; x += 4 * lanes) {
        const uint32_t* p = pixels + x;
        storeFour(lumaOf(p), lumaOf(p + lanes), lumaOf(p + 2 * lanes), lumaOf(p + 3 * lanes), luma + x);
    }
    for (; x + lanes <= width; x += lanes)
        store(lumaOf(pixels + x), luma + x);
    lumaPixels(pixels + x, luma + x, width - x);
}

/// The sum of each two neighbours of `first` and then of `second`, whose halves are summed apart.
HWY_INLINE Pixels neighboursSummed(Pixels first, Pixels second)
{
    return hn::Add(hn::ConcatEven(Tag(), second, first), hn::ConcatOdd(Tag(), second, first));
}

/// The blue and red, and the green and alpha, of `lanes` squares from `x` on, each summed over its four pixels.
struct Squares {
    Pixels blueRed, greenAlpha;
};

HWY_INLINE Squares squaresAt(const uint32_t* upper, const uint32_t* lower, int x, int lanes)
{
    const Pixels a = hn::LoadU(Tag(), upper + 2 * x), b = hn::LoadU(Tag(), upper + 2 * x + lanes);
    const Pixels c = hn::LoadU(Tag(), lower + 2 * x), d = hn::LoadU(Tag(), lower + 2 * x + lanes);
    // Four channels of 255 fit in a half.
    return {neighboursSummed(hn::Add(blueAndRed(a), blueAndRed(c)), hn::Add(blueAndRed(b), blueAndRed(d))),
        neighboursSummed(hn::Add(greenAndAlpha(a), greenAndAlpha(c)), hn::Add(greenAndAlpha(b), greenAndAlpha(d)))};
}

HWY_INLINE Sums blueOf(const Squares& squares)
{
    return weighed<chromaBits>(squares.blueRed, squares.greenAlpha, cbRed, cbGreen, cbBlue, chromaOffset);
}

HWY_INLINE Sums redOf(const Squares& squares)
{
    return weighed<chromaBits>(squares.blueRed, squares.greenAlpha, crRed, crGreen, crBlue, chromaOffset);
}

void chromaVectors(const uint32_t* upper, const uint32_t* lower, uint8_t* cb, uint8_t* cr, int width)
{
    const int lanes = static_cast<int>(hn::Lanes(Tag()));
    int x = 0;
    for (; x + 4 * lanes <= width; x += 4 * lanes) {
        const Squares s0 = squaresAt(upper, lower, x, lanes), s1 = squaresAt(upper, lower, x + lanes, lanes);
        const Squares s2 = squaresAt(upper, lower, x + 2 * lanes, lanes), s3 = squaresAt(upper, lower, x + 3 * lanes, lanes);
        storeFour(blueOf(s0), blueOf(s1), blueOf(s2), blueOf(s3), cb + x);
        storeFour(redOf(s0), redOf(s1), redOf(s2), redOf(s3), cr + x);
    }
    for (; x + lanes <= width; x += lanes) {
        const Squares squares = squaresAt(upper, lower, x, lanes);
        store(blueOf(squares), cb + x);
        store(redOf(squares), cr + x);
    }
    chromaPixels(upper + 2 * x, lower + 2 * x, cb + x, cr + x, width - x);
}
#endif

} // namespace HWY_NAMESPACE
} // namespace vellmore::media::yuv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vellmore::media::yuv {

HWY_EXPORT(lumaVectors);
HWY_EXPORT(chromaVectors);

void lumaRow(const std::uint32_t* pixels, std::uint8_t* luma, int width)
{
    HWY_DYNAMIC_DISPATCH(lumaVectors)(pixels, luma, width);
}

void chromaRow(const std::uint32_t* upper, const std::uint32_t* lower, std::uint8_t* cb, std::uint8_t* cr, int width)
{
    HWY_DYNAMIC_DISPATCH(chromaVectors)(upper, lower, cb, cr, width);
}

} // namespace vellmore::media::yuv
#endif
