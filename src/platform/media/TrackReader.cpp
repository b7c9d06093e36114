#include "platform/media/TrackReader.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vellmore::ffmpeg {
namespace {

// Media also arrive in other people's scene packs. A playlist under a video's name could make the library open other files
// or addresses, so only self-contained formats are read.
constexpr const char* readableFormats =
    "mov,matroska,avi,mpegts,mpeg,flv,gif,apng,mp3,wav,w64,aiff,caf,flac,ogg,aac,ac3,asf,ape,wv";
constexpr int videoDecodingThreads = 3;
constexpr int mostErrorsInARow = 1000;
constexpr double widestPixel = 4;

InputPtr openInput(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", readableFormats, 0);
    AVFormatContext* opened = nullptr;
    avformat_open_input(&opened, ("file:" + QFile::encodeName(path)).constData(), nullptr, &options);
    av_dict_free(&options);
    InputPtr input(opened);
    if (input && avformat_find_stream_info(input.get(), nullptr) < 0)
        input.reset();
    return input;
}

AVStream* findStream(AVFormatContext& input, AVMediaType type)
{
    const int index = av_find_best_stream(&input, type, -1, -1, nullptr, 0);
    if (index < 0 || (input.streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return nullptr;
    return input.streams[index];
}

QString tag(const AVDictionary* tags, const char* name)
{
    const AVDictionaryEntry* entry = av_dict_get(tags, name, nullptr, 0);
    return entry ? QString::fromUtf8(entry->value).trimmed() : QString();
}

MediaInfo describe(AVFormatContext& input)
{
    MediaInfo info;
    if (input.duration > 0)
        info.duration = double(input.duration) / AV_TIME_BASE;
    if (AVStream* video = findStream(input, AVMEDIA_TYPE_VIDEO)) {
        const QSize stored(video->codecpar->width, video->codecpar->height);
        const AVRational pixelAspect = av_guess_sample_aspect_ratio(&input, video, nullptr);
        info.videoSize = Orientation::of(*video).applied(inSquarePixels(stored, pixelAspect));
        const AVRational rate = av_guess_frame_rate(&input, video, nullptr);
        info.frameRate = rate.den > 0 ? av_q2d(rate) : 0;
    }
    const AVStream* audio = findStream(input, AVMEDIA_TYPE_AUDIO);
    info.hasAudio = audio != nullptr;
    const auto fileTag = [&](const char* name) { // Ogg keeps its tags on the track.
        const QString value = tag(input.metadata, name);
        return value.isEmpty() && audio ? tag(audio->metadata, name) : value;
    };
    info.title = fileTag("title");
    info.artist = fileTag("artist");
    info.album = fileTag("album");
    return info;
}

const AVCodec* decoderFor(const AVStream& stream)
{
    // Only libvpx reads the transparency of WebM files.
    const AVCodecID id = stream.codecpar->codec_id;
    if ((id == AV_CODEC_ID_VP8 || id == AV_CODEC_ID_VP9) && tag(stream.metadata, "alpha_mode") == "1") {
        if (const AVCodec* vpx = avcodec_find_decoder_by_name(id == AV_CODEC_ID_VP8 ? "libvpx" : "libvpx-vp9"))
            return vpx;
    }
    return avcodec_find_decoder(id);
}

CodecPtr openDecoder(const AVStream& stream)
{
    const AVCodec* decoder = decoderFor(stream);
    CodecPtr codec(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0)
        return nullptr;
    codec->pkt_timebase = stream.time_base;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
        codec->thread_count = videoDecodingThreads;
    return avcodec_open2(codec.get(), decoder, nullptr) < 0 ? nullptr : std::move(codec);
}

} // namespace

Orientation Orientation::of(const AVStream& stream)
{
    std::array<std::int32_t, 9> matrix{};
    std::size_t size = 0;
    const std::uint8_t* stored = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!stored || size < sizeof matrix)
        return {};
    std::memcpy(matrix.data(), stored, sizeof matrix);
    // The first row says where the picture's x axis goes, which a flip from top to bottom leaves alone.
    const long quarterTurns = std::lround(std::atan2(matrix[1], matrix[0]) / M_PI_2);
    return {double(matrix[0]) * matrix[4] < double(matrix[1]) * matrix[3], int(quarterTurns + 4) % 4 * 90};
}

QSize inSquarePixels(QSize size, AVRational pixelAspect)
{
    if (pixelAspect.num <= 0 || pixelAspect.den <= 0)
        return size;
    return {qRound(size.width() * std::clamp(av_q2d(pixelAspect), 1 / widestPixel, widestPixel)), size.height()};
}

std::optional<TrackReader> TrackReader::open(const QString& path, AVMediaType type)
{
    TrackReader reader;
    reader.m_input = openInput(path);
    reader.m_stream = reader.m_input ? findStream(*reader.m_input, type) : nullptr;
    reader.m_codec = reader.m_stream ? openDecoder(*reader.m_stream) : nullptr;
    if (!reader.m_codec)
        return {};
    reader.m_info = describe(*reader.m_input);
    for (AVStream* stream : std::span(reader.m_input->streams, reader.m_input->nb_streams))
        stream->discard = stream == reader.m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return reader;
}

AVRational TrackReader::pixelAspect() const
{
    return av_guess_sample_aspect_ratio(m_input.get(), m_stream, nullptr);
}

const AVFrame* TrackReader::next()
{
    for (int errors = 0; errors < mostErrorsInARow;) {
        const int result = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (result >= 0)
            return m_frame.get();
        if (result == AVERROR_EOF)
            break;
        if (result == AVERROR(EAGAIN))
            feed();
        else
            ++errors;
    }
    return nullptr;
}

void TrackReader::feed()
{
    while (av_read_frame(m_input.get(), m_packet.get()) >= 0) {
        const bool isOurs = m_packet->stream_index == m_stream->index && m_packet->size > 0;
        if (isOurs)
            avcodec_send_packet(m_codec.get(), m_packet.get()); // A damaged packet is refused, and the next one tried.
        av_packet_unref(m_packet.get());
        if (isOurs)
            return;
    }
    avcodec_send_packet(m_codec.get(), nullptr);
}

double TrackReader::startTime() const
{
    return m_input->start_time == AV_NOPTS_VALUE ? 0 : double(m_input->start_time) / AV_TIME_BASE;
}

std::optional<double> TrackReader::timeOf(const AVFrame& frame) const
{
    if (frame.best_effort_timestamp == AV_NOPTS_VALUE)
        return {};
    return double(frame.best_effort_timestamp) * av_q2d(m_stream->time_base) - startTime();
}

bool TrackReader::seekBefore(double seconds)
{
    const std::int64_t target = std::llround((std::max(seconds, 0.0) + startTime()) / av_q2d(m_stream->time_base));
    // A track that starts after the file does has nothing before the target.
    if (av_seek_frame(m_input.get(), m_stream->index, target, AVSEEK_FLAG_BACKWARD) < 0
        && av_seek_frame(m_input.get(), m_stream->index, target, 0) < 0)
        return false;
    avcodec_flush_buffers(m_codec.get());
    return true;
}

} // namespace vellmore::ffmpeg

namespace vellmore {

std::optional<MediaInfo> probeMedia(const QString& path)
{
    const ffmpeg::InputPtr input = ffmpeg::openInput(path);
    if (!input)
        return {};
    const MediaInfo info = ffmpeg::describe(*input);
    return info.hasAudio || !info.videoSize.isEmpty() ? std::optional(info) : std::nullopt;
}

} // namespace vellmore
