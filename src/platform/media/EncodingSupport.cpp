#include "platform/media/EncodingSupport.h"

#include <QFile>

#include <mutex>

namespace vellmore::media {
namespace {

std::shared_ptr<AVCodecParameters> makeParameters()
{
    return ParametersPtr(allocated(avcodec_parameters_alloc()));
}

AVStream* mainStream(AVFormatContext& input, AVMediaType type)
{
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        if (input.streams[i]->codecpar->codec_type == type)
            return input.streams[i];
    }
    return nullptr;
}

} // namespace

TrackFormat TrackFormat::of(const AVCodecContext& encoder)
{
    const auto parameters = makeParameters();
    require(avcodec_parameters_from_context(parameters.get(), &encoder));
    return {parameters, encoder.time_base, encoder.framerate};
}

TrackFormat TrackFormat::of(const AVStream& stream)
{
    const auto parameters = makeParameters();
    require(avcodec_parameters_copy(parameters.get(), stream.codecpar));
    return {parameters, stream.time_base, stream.avg_frame_rate};
}

FramePtr makeFrame()
{
    return FramePtr(allocated(av_frame_alloc()));
}

PacketPtr makePacket()
{
    return PacketPtr(allocated(av_packet_alloc()));
}

CodecPtr makeCodec(const AVCodec* codec)
{
    silenceLibraryLog();
    return CodecPtr(allocated(avcodec_alloc_context3(codec)));
}

void silenceLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(nullptr); });
}

int require(int result)
{
    if (result < 0)
        throw EncodingError(errorText(result));
    return result;
}

void encodeFrame(AVCodecContext& encoder, const AVFrame* frame, const PacketSink& sink)
{
    require(avcodec_send_frame(&encoder, frame));
    for (;;) {
        PacketPtr packet = makePacket();
        const int result = avcodec_receive_packet(&encoder, packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        require(result);
        sink(std::move(packet));
    }
}

MovieSource::MovieSource(const QString& path)
{
    AVFormatContext* opened = nullptr;
    const QByteArray address = "file:" + QFile::encodeName(path);
    require(avformat_open_input(&opened, address.constData(), av_find_input_format("mov"), nullptr));
    input.reset(opened);
    video = mainStream(*input, AVMEDIA_TYPE_VIDEO);
    audio = mainStream(*input, AVMEDIA_TYPE_AUDIO);
    if (!video)
        require(AVERROR_STREAM_NOT_FOUND);
}

PacketPtr MovieSource::read()
{
    PacketPtr packet = makePacket();
    const int result = av_read_frame(input.get(), packet.get());
    if (result == AVERROR_EOF)
        return nullptr;
    require(result);
    if (packet->flags & AV_PKT_FLAG_CORRUPT)
        require(AVERROR_INVALIDDATA);
    return packet;
}

} // namespace vellmore::media
