#include "platform/media/ClipExport.h"

#include "platform/media/Muxer.h"
#include "platform/media/VideoEncoder.h"
#include "platform/media/YuvPicture.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace vellmore::media {
namespace {

constexpr std::int64_t bitRateCeiling = 20'000'000;
constexpr int decoderThreads = 2;

// Lays an image over decoded pictures without taking them out of YUV.
class OverlayPainter {
public:
    explicit OverlayPainter(const QImage& image)
        : m_image(image.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        , m_colours(convertToYuv(m_image.constBits(), m_image.bytesPerLine(), m_image.size()))
    {
    }

    void paint(AVFrame& picture, double opacity) const
    {
        require(av_frame_make_writable(&picture));
        for (int plane = 0; plane < 3; ++plane)
            paintPlane(picture, plane, float(opacity));
    }

private:
    void paintPlane(AVFrame& picture, int plane, float opacity) const
    {
        const int shift = plane == 0 ? 0 : 1;
        const float black = plane == 0 ? 16 : 128;
        for (int y = 0; y < m_image.height() >> shift; ++y) {
            std::uint8_t* row = picture.data[plane] + std::ptrdiff_t(y) * picture.linesize[plane];
            const std::uint8_t* colours = m_colours->data[plane] + std::ptrdiff_t(y) * m_colours->linesize[plane];
            const auto* pixels = reinterpret_cast<const QRgb*>(m_image.constScanLine(y << shift));
            for (int x = 0; x < m_image.width() >> shift; ++x) {
                const float showing = 1 - opacity * float(qAlpha(pixels[x << shift])) / 255;
                const float blended = black + (row[x] - black) * showing + (colours[x] - black) * opacity;
                row[x] = std::uint8_t(std::clamp(blended + 0.5f, 0.0f, 255.0f));
            }
        }
    }

    QImage m_image;
    FramePtr m_colours;
};

CodecPtr openDecoder(const AVStream& stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        require(AVERROR_DECODER_NOT_FOUND);
    CodecPtr decoder = makeCodec(codec);
    require(avcodec_parameters_to_context(decoder.get(), stream.codecpar));
    decoder->thread_count = decoderThreads;
    require(avcodec_open2(decoder.get(), codec, nullptr));
    return decoder;
}

// Gives `packet` to the decoder (null ends its input) and hands over the pictures that are ready.
void decodePacket(AVCodecContext& decoder, const AVPacket* packet, const std::function<void(FramePtr)>& sink)
{
    require(avcodec_send_packet(&decoder, packet));
    for (;;) {
        FramePtr picture = makeFrame();
        const int result = avcodec_receive_frame(&decoder, picture.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        require(result);
        sink(std::move(picture));
    }
}

void transcode(MovieSource& source, const QString& destination, const ClipExport::Overlay* overlay, const std::stop_token& stop)
{
    const AVStream& video = *source.video;
    const VideoEncoding encoding{.purpose = EncodingPurpose::sharing,
        .size = {video.codecpar->width, video.codecpar->height},
        .fps = video.avg_frame_rate.num > 0 ? std::max(1, int(std::lround(av_q2d(video.avg_frame_rate)))) : 30,
        .bitRate = bitRateCeiling};
    std::optional<OverlayPainter> painter;
    if (overlay && overlay->image.size() == encoding.size)
        painter.emplace(overlay->image);

    OutputFile file(destination);
    Muxer muxer("mp4");
    // In software: the graphics device's few sessions are for the live and the recording.
    VideoEncoder encoder(
        encoding, [&](PacketPtr packet) { muxer.write(0, std::move(packet)); }, EncoderBackend::software);
    muxer.addTrack(encoder.format());
    if (source.audio)
        muxer.addTrack(TrackFormat::of(*source.audio));
    OptionList options;
    options.set("movflags", "faststart+write_colr");
    muxer.start(file.io(), options, destination);

    const auto encodePicture = [&](FramePtr picture) {
        if (picture->format != AV_PIX_FMT_YUV420P || QSize(picture->width, picture->height) != encoding.size)
            require(AVERROR_INVALIDDATA);
        const double seconds = std::max(0.0, double(picture->best_effort_timestamp) * av_q2d(video.time_base));
        if (const double opacity = painter ? overlay->opacityAt(seconds) : 0; opacity > 0)
            painter->paint(*picture, opacity);
        encoder.encode(std::move(picture), seconds);
    };
    const CodecPtr decoder = openDecoder(video);
    while (PacketPtr packet = source.read()) {
        if (stop.stop_requested())
            require(AVERROR_EXIT);
        if (packet->stream_index == video.index)
            decodePacket(*decoder, packet.get(), encodePicture);
        else if (source.audio && packet->stream_index == source.audio->index)
            muxer.write(1, std::move(packet)); // already AAC: encoding it again would only lose
    }
    decodePacket(*decoder, nullptr, encodePicture);
    encoder.drain();
    muxer.finish();
    file.close();
}

} // namespace

struct ClipExport::Parts {
    MovieSource source;
};

ClipExport::ClipExport(const QString& source)
    : m_parts(new Parts{MovieSource(source)})
{
}

ClipExport::~ClipExport() = default;

double ClipExport::duration() const
{
    const AVStream& video = *m_parts->source.video;
    return video.duration == AV_NOPTS_VALUE ? 0 : double(video.duration) * av_q2d(video.time_base);
}

QSize ClipExport::size() const
{
    const AVCodecParameters& video = *m_parts->source.video->codecpar;
    return {video.width, video.height};
}

void ClipExport::write(const QString& destination, const Overlay* overlay, const std::stop_token& stop)
{
    try {
        transcode(m_parts->source, destination, overlay, stop);
    } catch (const EncodingError&) {
        QFile::remove(destination);
        throw;
    }
}

} // namespace vellmore::media
