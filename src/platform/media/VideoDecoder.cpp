#include "platform/media/TrackReader.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <libyuv.h>

namespace vellmore {
namespace {

constexpr double usualFrameRate = 30;
constexpr int tallestStandardDefinition = 576;
constexpr double timeTolerance = 0.001;

// Files that do not name their matrix follow the custom of their size.
AVColorSpace matrixOf(const AVFrame& picture)
{
    if (picture.colorspace != AVCOL_SPC_UNSPECIFIED)
        return picture.colorspace;
    return std::min(picture.width, picture.height) > tallestStandardDefinition ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

bool hasAlpha(const AVFrame& picture)
{
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
    return format && (format->flags & AV_PIX_FMT_FLAG_ALPHA);
}

std::shared_ptr<VideoFrame> turned(std::shared_ptr<VideoFrame> frame, ffmpeg::Orientation orientation)
{
    if (!orientation.isFlipped && orientation.clockwiseDegrees == 0)
        return frame;
    const QSize size = orientation.applied(frame->size());
    auto upright = VideoFrame::make(size.width(), size.height());
    libyuv::ARGBRotate(frame->data(), frame->stride(), upright->data(), upright->stride(), frame->width(),
        orientation.isFlipped ? -frame->height() : frame->height(), libyuv::RotationMode(orientation.clockwiseDegrees));
    upright->opaque = frame->opaque;
    return upright;
}

} // namespace

struct VideoDecoder::State {
    ffmpeg::TrackReader track;
    ffmpeg::ScalerPtr scaler;
    double nextTime = 0;
    double skipUntil = 0;

    double durationOf(const AVFrame& picture) const
    {
        if (picture.pkt_duration > 0)
            return double(picture.pkt_duration) * av_q2d(track.stream().time_base);
        return 1 / (track.info().frameRate > 0 ? track.info().frameRate : usualFrameRate);
    }

    bool convertPixels(const AVFrame& picture, VideoFrame& frame)
    {
        scaler.reset(sws_getCachedContext(scaler.release(), picture.width, picture.height, AVPixelFormat(picture.format),
            frame.width(), frame.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler)
            return false;
        constexpr int unchanged = 1 << 16;
        const int* matrix = sws_getCoefficients(matrixOf(picture));
        sws_setColorspaceDetails(
            scaler.get(), matrix, picture.color_range == AVCOL_RANGE_JPEG, matrix, 1, 0, unchanged, unchanged);
        std::uint8_t* const planes[4] = {frame.data()};
        const int strides[4] = {frame.stride()};
        return sws_scale(scaler.get(), picture.data, picture.linesize, 0, picture.height, planes, strides) > 0;
    }

    Frame convert(const AVFrame& picture)
    {
        const QSize size = ffmpeg::inSquarePixels({picture.width, picture.height}, track.pixelAspect());
        auto frame = VideoFrame::make(size.width(), size.height());
        if (!frame || !convertPixels(picture, *frame))
            return nullptr;
        frame->opaque = !hasAlpha(picture);
        if (!frame->opaque)
            libyuv::ARGBAttenuate(frame->data(), frame->stride(), frame->data(), frame->stride(), size.width(), size.height());
        return turned(std::move(frame), ffmpeg::Orientation::of(track.stream()));
    }
};

std::unique_ptr<VideoDecoder> VideoDecoder::open(const QString& path)
{
    auto track = ffmpeg::TrackReader::open(path, AVMEDIA_TYPE_VIDEO);
    if (!track)
        return nullptr;
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::make_unique<State>(State{std::move(*track)})));
}

VideoDecoder::VideoDecoder(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

VideoDecoder::~VideoDecoder() = default;

const MediaInfo& VideoDecoder::info() const
{
    return m_state->track.info();
}

std::optional<DecodedFrame> VideoDecoder::next()
{
    while (const AVFrame* picture = m_state->track.next()) {
        const double time = m_state->track.timeOf(*picture).value_or(m_state->nextTime);
        const double duration = m_state->durationOf(*picture);
        m_state->nextTime = time + duration;
        if (time < m_state->skipUntil && m_state->nextTime < m_state->skipUntil + timeTolerance)
            continue;
        if (Frame frame = m_state->convert(*picture))
            return DecodedFrame{std::move(frame), time, duration};
    }
    return {};
}

bool VideoDecoder::seek(double seconds)
{
    if (!m_state->track.seekBefore(seconds))
        return false;
    m_state->skipUntil = m_state->nextTime = seconds;
    return true;
}

} // namespace vellmore
