// The rows of the conversion to limited-range BT.709 in 4:2:0, vectorised for the best instruction set of the processor,
// which is picked at run time. Private to this folder; any thread.
#pragma once

#include <cstdint>

namespace vellmore::media::yuv {

// BT.709 weights for limited range, in fixed point. libyuv only converts from RGB with those of BT.601.
constexpr int weightBits = 15;
constexpr int lumaRed = 5983, lumaGreen = 20127, lumaBlue = 2032;
constexpr int cbRed = -3298, cbGreen = -11094, cbBlue = 14392;
constexpr int crRed = 14392, crGreen = -13072, crBlue = -1320;
constexpr int lumaOffset = (16 << weightBits) + (1 << (weightBits - 1));
constexpr int chromaBits = weightBits + 2; // four pixels are summed
constexpr int chromaOffset = (128 << chromaBits) + (1 << (chromaBits - 1));

// The luma of `width` BGRA pixels.
void lumaRow(const std::uint32_t* pixels, std::uint8_t* luma, int width);
// The chroma of `width` squares of two by two pixels, from the rows `upper` and `lower`, each read for `2 * width`.
void chromaRow(const std::uint32_t* upper, const std::uint32_t* lower, std::uint8_t* cb, std::uint8_t* cr, int width);

// The same, a pixel at a time: for the ends of the rows and for processors without vectors.
inline void lumaPixels(const std::uint32_t* pixels, std::uint8_t* luma, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = pixels[x];
        luma[x] =
            std::uint8_t((lumaRed * int(p >> 16 & 0xff) + lumaGreen * int(p >> 8 & 0xff) + lumaBlue * int(p & 0xff) + lumaOffset)
                >> weightBits);
    }
}

inline void chromaPixels(const std::uint32_t* upper, const std::uint32_t* lower, std::uint8_t* cb, std::uint8_t* cr, int width)
{
    constexpr std::uint32_t redAndBlue = 0x00ff00ff, greenOnly = 0x0000ff00;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t a = upper[2 * x], b = upper[2 * x + 1], c = lower[2 * x], d = lower[2 * x + 1];
        const std::uint32_t sums = (a & redAndBlue) + (b & redAndBlue) + (c & redAndBlue) + (d & redAndBlue);
        const int red = int(sums >> 16);
        const int blue = int(sums & 0xffff);
        const int green = int(((a & greenOnly) + (b & greenOnly) + (c & greenOnly) + (d & greenOnly)) >> 8);
        cb[x] = std::uint8_t((cbRed * red + cbGreen * green + cbBlue * blue + chromaOffset) >> chromaBits);
        cr[x] = std::uint8_t((crRed * red + crGreen * green + crBlue * blue + chromaOffset) >> chromaBits);
    }
}

} // namespace vellmore::media::yuv
