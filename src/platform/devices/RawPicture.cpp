#include "platform/devices/RawPicture.h"

#define HAVE_JPEG
#include <libyuv.h>

#include <algorithm>

namespace vellmore {
namespace {

struct PlaneShape {
    int rowBytes = 0;
    int rows = 0;
};

constexpr int half(int length)
{
    return (length + 1) / 2;
}

std::array<PlaneShape, 3> shapesOf(PixelEncoding encoding, QSize size)
{
    const int width = size.width();
    const int height = size.height();
    switch (encoding) {
    case PixelEncoding::yuy2:
    case PixelEncoding::uyvy: return {{{half(width) * 4, height}}};
    case PixelEncoding::nv12: return {{{width, height}, {half(width) * 2, half(height)}}};
    case PixelEncoding::i420: return {{{width, height}, {half(width), half(height)}, {half(width), half(height)}}};
    default: return {{{width * 4, height}}};
    }
}

// Gives each plane its own bytes and stride; false when one of them does not fit.
bool locatePlanes(RawPicture& picture)
{
    const auto shapes = shapesOf(picture.encoding, picture.size);
    const int firstStride = picture.planes[0].stride;
    std::span<const std::uint8_t> rest;
    for (std::size_t index = 0; index < shapes.size() && shapes[index].rows > 0; ++index) {
        RawPlane& plane = picture.planes[index];
        const auto [rowBytes, rows] = shapes[index];
        if (plane.bytes.empty() && index > 0)
            plane = {rest, picture.encoding == PixelEncoding::i420 ? firstStride / 2 : firstStride};
        if (plane.stride < rowBytes)
            plane.stride = (rowBytes + 3) & ~3;
        if (plane.bytes.size() < std::size_t(plane.stride) * (rows - 1) + rowBytes)
            return false;
        rest = plane.bytes.subspan(std::min(plane.bytes.size(), std::size_t(plane.stride) * rows));
    }
    return true;
}

const libyuv::YuvConstants* matrixOf(const RawPicture& picture)
{
    if (picture.isBT709)
        return picture.isFullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    return picture.isFullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

// The library's direct route knows limited-range BT.601 only. Otherwise, unpack a row at a time, which stays in the cache.
void convertPacked(const RawPicture& picture, VideoFrame& frame)
{
    const bool isYUY2 = picture.encoding == PixelEncoding::yuy2;
    const auto& [bytes, stride] = picture.planes[0];
    const int width = frame.width();
    if (matrixOf(picture) == &libyuv::kYuvI601Constants) {
        (isYUY2 ? libyuv::YUY2ToARGB : libyuv::UYVYToARGB)(
            bytes.data(), stride, frame.data(), frame.stride(), width, frame.height());
        return;
    }
    alignas(64) std::uint8_t luma[VideoFrame::largestSide], chroma[VideoFrame::largestSide];
    for (int row = 0; row < frame.height(); ++row) {
        libyuv::SplitUVPlane(bytes.data() + std::ptrdiff_t(row) * stride, 0, isYUY2 ? luma : chroma, 0, isYUY2 ? chroma : luma, 0,
            half(width) * 2, 1);
        libyuv::NV12ToARGBMatrix(luma, 0, chroma, 0, frame.row(row), 0, matrixOf(picture), width, 1);
    }
}

// JPEG is always full range, which the library's direct route to BGRA overlooks.
bool convertJpeg(std::span<const std::uint8_t> bytes, VideoFrame& frame)
{
    const int width = frame.width();
    const int height = frame.height();
    const std::size_t lumaSize = std::size_t(width) * height;
    const std::size_t chromaSize = std::size_t(half(width)) * half(height);
    const auto planes = pooledBytes(lumaSize + 2 * chromaSize);
    std::uint8_t* y = planes.get();
    std::uint8_t* u = y + lumaSize;
    std::uint8_t* v = u + chromaSize;
    return libyuv::MJPGToI420(bytes.data(), bytes.size(), y, width, u, half(width), v, half(width), width, height, width, height)
        == 0
        && libyuv::J420ToARGB(y, width, u, half(width), v, half(width), frame.data(), frame.stride(), width, height) == 0;
}

bool convertInto(VideoFrame& frame, RawPicture picture)
{
    if (picture.encoding != PixelEncoding::mjpeg && !locatePlanes(picture))
        return false;
    const auto& [first, second, third] = picture.planes;
    switch (picture.encoding) {
    case PixelEncoding::mjpeg: return convertJpeg(first.bytes, frame);
    case PixelEncoding::bgrx: copyAsOpaque(first.bytes.data(), first.stride, frame.data(), frame.stride(), frame.size()); break;
    case PixelEncoding::rgbx:
        libyuv::ABGRToARGB(first.bytes.data(), first.stride, frame.data(), frame.stride(), frame.width(), frame.height());
        copyAsOpaque(frame.data(), frame.stride(), frame.data(), frame.stride(), frame.size());
        break;
    case PixelEncoding::yuy2:
    case PixelEncoding::uyvy: convertPacked(picture, frame); break;
    case PixelEncoding::nv12:
        libyuv::NV12ToARGBMatrix(first.bytes.data(), first.stride, second.bytes.data(), second.stride, frame.data(),
            frame.stride(), matrixOf(picture), frame.width(), frame.height());
        break;
    case PixelEncoding::i420:
        libyuv::I420ToARGBMatrix(first.bytes.data(), first.stride, second.bytes.data(), second.stride, third.bytes.data(),
            third.stride, frame.data(), frame.stride(), matrixOf(picture), frame.width(), frame.height());
        break;
    }
    return true;
}

} // namespace

std::shared_ptr<VideoFrame> convertRawPicture(const RawPicture& picture)
{
    auto frame = VideoFrame::make(picture.size.width(), picture.size.height());
    if (!frame || !convertInto(*frame, picture))
        return nullptr;
    frame->opaque = true;
    return frame;
}

void copyAsOpaque(const std::uint8_t* from, int fromStride, std::uint8_t* to, int toStride, QSize size)
{
    // The sum saturates, so adding opaque black sets the alpha in the same pass as the copy.
    static const std::vector<std::uint32_t> blackRow(VideoFrame::largestSide, 0xff000000);
    libyuv::ARGBAdd(
        from, fromStride, reinterpret_cast<const std::uint8_t*>(blackRow.data()), 0, to, toStride, size.width(), size.height());
}

} // namespace vellmore
