#include "platform/media/YuvPicture.h"

#include "platform/media/YuvRows.h"

#include <libyuv/scale.h>

namespace vellmore::media {
namespace {

constexpr int rowAlignment = 64;

void convertRows(const std::uint8_t* pixels, std::ptrdiff_t stride, AVFrame& out)
{
    for (std::ptrdiff_t y = 0; y < out.height; y += 2) {
        const auto* upper = reinterpret_cast<const std::uint32_t*>(pixels + y * stride);
        const auto* lower = reinterpret_cast<const std::uint32_t*>(pixels + (y + 1) * stride);
        yuv::lumaRow(upper, out.data[0] + y * out.linesize[0], out.width);
        yuv::lumaRow(lower, out.data[0] + (y + 1) * out.linesize[0], out.width);
        yuv::chromaRow(upper, lower, out.data[1] + y / 2 * out.linesize[1], out.data[2] + y / 2 * out.linesize[2], out.width / 2);
    }
}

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
