// FFmpeg's headers and owning handles for its objects. For this folder's .cpp files only.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>

#include <memory>

namespace vellmore::ffmpeg {

template <typename T, void (*release)(T**)>
struct Releaser {
    void operator()(T* object) const { release(&object); }
};
template <typename T, void (*release)(T**)>
using Handle = std::unique_ptr<T, Releaser<T, release>>;

struct ScalerReleaser {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

using FramePtr = Handle<AVFrame, av_frame_free>;
using PacketPtr = Handle<AVPacket, av_packet_free>;
using CodecPtr = Handle<AVCodecContext, avcodec_free_context>;
using ParametersPtr = Handle<AVCodecParameters, avcodec_parameters_free>;
using InputPtr = Handle<AVFormatContext, avformat_close_input>;
using BufferPtr = Handle<AVBufferRef, av_buffer_unref>;
using ResamplerPtr = Handle<SwrContext, swr_free>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerReleaser>;

inline QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace vellmore::ffmpeg
