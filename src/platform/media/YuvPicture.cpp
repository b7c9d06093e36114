#include "platform/media/YuvPicture.h"

#include <libyuv/scale.h>

namespace vellmore::media {
namespace {

// BT.709 weights for limited range. libyuv only converts from RGB with those of BT.601.
constexpr int weightBits = 15;
constexpr int lumaRed = 5983, lumaGreen = 20127, lumaBlue = 2032;
constexpr int cbRed = -3298, cbGreen = -11094, cbBlue = 14392;
constexpr int crRed = 14392, crGreen = -13072, crBlue = -1320;
constexpr int lumaOffset = (16 << weightBits) + (1 << (weightBits - 1));
constexpr int chromaBits = weightBits + 2; // four pixels are summed
constexpr int chromaOffset = (128 << chromaBits) + (1 << (chromaBits - 1));

constexpr int rowAlignment = 64;

// These loops are written for the compiler to vectorise.
[[gnu::always_inline]] inline void lumaRow(const std::uint32_t* __restrict pixels, std::uint8_t* __restrict luma, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = pixels[x];
        luma[x] = std::uint8_t(
            (lumaRed * (p >> 16 & 0xff) + lumaGreen * (p >> 8 & 0xff) + lumaBlue * (p & 0xff) + lumaOffset) >> weightBits);
    }
}

[[gnu::always_inline]] inline void chromaRow(const std::uint32_t* __restrict upper, const std::uint32_t* __restrict lower,
    std::uint8_t* __restrict cb, std::uint8_t* __restrict cr, int width)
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

[[gnu::always_inline]] inline void convertRows(const std::uint8_t* pixels, std::ptrdiff_t stride, AVFrame& out)
{
    for (std::ptrdiff_t y = 0; y < out.height; y += 2) {
        const auto* upper = reinterpret_cast<const std::uint32_t*>(pixels + y * stride);
        const auto* lower = reinterpret_cast<const std::uint32_t*>(pixels + (y + 1) * stride);
        lumaRow(upper, out.data[0] + y * out.linesize[0], out.width);
        lumaRow(lower, out.data[0] + (y + 1) * out.linesize[0], out.width);
        chromaRow(upper, lower, out.data[1] + y / 2 * out.linesize[1], out.data[2] + y / 2 * out.linesize[2], out.width / 2);
    }
}

#ifdef __x86_64__
[[gnu::target("avx2")]] void convertRowsWithAvx2(const std::uint8_t* pixels, std::ptrdiff_t stride, AVFrame& out)
{
    convertRows(pixels, stride, out);
}
#endif

AVBufferRef* pooledBuffer(std::size_t size)
{
    using Bytes = std::shared_ptr<std::uint8_t>;
    auto bytes = std::make_unique<Bytes>(pooledBytes(size));
    const auto giveBack = [](void* held, std::uint8_t*) { delete static_cast<Bytes*>(held); };
    AVBufferRef* buffer = allocated(av_buffer_create(bytes->get(), size, giveBack, bytes.get(), 0));
    bytes.release();
    return buffer;
}

FramePtr makePicture(QSize size)
{
    FramePtr picture = makeFrame();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = size.width();
    picture->height = size.height();
    picture->linesize[0] = FFALIGN(size.width(), rowAlignment);
    picture->linesize[1] = picture->linesize[2] = FFALIGN(size.width() / 2, rowAlignment);
    const std::size_t lumaBytes = std::size_t(picture->linesize[0]) * size.height();
    const std::size_t chromaBytes = std::size_t(picture->linesize[1]) * (size.height() / 2);
    picture->buf[0] = pooledBuffer(lumaBytes + 2 * chromaBytes + rowAlignment);
    picture->data[0] = picture->buf[0]->data;
    picture->data[1] = picture->data[0] + lumaBytes;
    picture->data[2] = picture->data[1] + chromaBytes;
    return picture;
}

QSize evenSize(QSize size)
{
    return {size.width() & ~1, size.height() & ~1};
}

FramePtr trimAndScale(const AVFrame& source, QSize size)
{
    const QSize whole(source.width, source.height);
    const QSize kept = evenSize(size.scaled(whole, Qt::KeepAspectRatio));
    const std::ptrdiff_t left = (whole.width() - kept.width()) / 4; // in chroma samples
    const std::ptrdiff_t top = (whole.height() - kept.height()) / 4;
    FramePtr out = makePicture(size);
    libyuv::I420Scale(source.data[0] + 2 * (top * source.linesize[0] + left), source.linesize[0],
        source.data[1] + top * source.linesize[1] + left, source.linesize[1], source.data[2] + top * source.linesize[2] + left,
        source.linesize[2], kept.width(), kept.height(), out->data[0], out->linesize[0], out->data[1], out->linesize[1],
        out->data[2], out->linesize[2], out->width, out->height, libyuv::kFilterBox);
    return out;
}

// Kept with the frame, for as long as somebody holds it.
const AVFrame& convertedOnce(const VideoFrame& frame, QSize size, const std::function<FramePtr()>& convert)
{
    constexpr std::uint64_t yuvKey = std::uint64_t(MKTAG('I', '4', '2', '0')) << 32;
    const auto picture =
        frame.derived(yuvKey | size.width() << 16 | size.height(), [&] { return std::shared_ptr<AVFrame>(convert()); });
    return *static_cast<const AVFrame*>(picture.get());
}

} // namespace

FramePtr convertToYuv(const std::uint8_t* pixels, std::ptrdiff_t stride, QSize size)
{
    FramePtr out = makePicture(size);
#ifdef __x86_64__
    if (__builtin_cpu_supports("avx2")) {
        convertRowsWithAvx2(pixels, stride, *out);
        return out;
    }
#endif
    convertRows(pixels, stride, *out);
    return out;
}

FramePtr sharedYuvPicture(const Frame& frame, QSize size)
{
    const QSize own = evenSize(frame->size());
    const AVFrame& whole = convertedOnce(*frame, own, [&] { return convertToYuv(frame->data(), frame->stride(), own); });
    const AVFrame& fitted = convertedOnce(*frame, size, [&] { return trimAndScale(whole, size); });
    FramePtr reference = makeFrame();
    require(av_frame_ref(reference.get(), &fitted));
    return reference;
}

} // namespace vellmore::media
