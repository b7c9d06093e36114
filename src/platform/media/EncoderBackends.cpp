#include "platform/media/EncoderBackends.h"

#include "platform/media/YuvPicture.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <libyuv/convert_from.h>

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vellmore::media {
namespace {

// Costs are counted in multiples of 1080p at 30 frames a second.
constexpr double referencePixelRate = 1920.0 * 1080 * 30;
constexpr double softwareHevcCores = 3.3;
// What x264 takes at that rate: veryfast at a live's 6 Mbit/s; superfast a part for the pixels and a part that grows with
// the bits that each of them gets, for a noisy picture about 0.45 at a replay's 10 Mbit/s at 1080p60 (0.08 bit a pixel)
// and 1 at a recording's 25 at 1080p30 (0.4).
constexpr double liveH264Cores = 0.65;
constexpr double recordingH264Cores = 0.32;
constexpr double recordingH264CoresPerBit = 1.78;
// A clip being shared is encoded as fast as the machine lets it.
constexpr double sharingThreads = 3;
// Real-time encoders get frame threads for about twice the work that is expected, so that a harder scene or a busy moment does
// not hold them up. Each thread holds frames of its own, some 20 MB at 1080p.
constexpr double threadHeadroom = 2;
// Frames that x264 looks ahead for its rate control at a live's rate. At 1080p ten gave the same picture and rate as
// five, and each costs a frame's worth of memory.
constexpr int liveLookahead = 5;
// Software HEVC may take this much of the idle cores; the rest is for the compositor, a live and the user's programs.
constexpr double softwareHevcShare = 0.5;
// Above 1080p60 the software encoders take their next faster preset.
constexpr double heavyLoad = 2.1;

double loadOf(const VideoEncoding& encoding)
{
    return double(encoding.size.width()) * encoding.size.height() * encoding.fps / referencePixelRate;
}

double threadsPerReference(const VideoEncoding& encoding)
{
    if (encoding.codec == VideoCodec::hevc)
        return softwareHevcCores * threadHeadroom;
    switch (encoding.purpose) {
    case EncodingPurpose::live: return liveH264Cores * threadHeadroom;
    case EncodingPurpose::recording: {
        const double bitsPerPixel = double(encoding.bitRate) / (loadOf(encoding) * referencePixelRate);
        return (recordingH264Cores + recordingH264CoresPerBit * bitsPerPixel) * threadHeadroom;
    }
    case EncodingPurpose::sharing: break;
    }
    return sharingThreads;
}

// Several encoders run side by side, so each gets threads for its own work rather than for the whole machine.
int threadsFor(const VideoEncoding& encoding)
{
    const int wanted = int(std::lround(loadOf(encoding) * threadsPerReference(encoding)));
    return std::clamp(wanted, 2, std::max(2, QThread::idealThreadCount()));
}

const char* encoderName(VideoCodec codec, EncoderBackend backend)
{
    const bool hevc = codec == VideoCodec::hevc;
    switch (backend) {
    case EncoderBackend::nvenc: return hevc ? "hevc_nvenc" : "h264_nvenc";
    case EncoderBackend::vaapi: return hevc ? "hevc_vaapi" : "h264_vaapi";
    case EncoderBackend::software: break;
    }
    return hevc ? "libx265" : "libx264";
}

void configureX264(AVCodecContext& encoder, const VideoEncoding& encoding, OptionList& options)
{
    const bool heavy = loadOf(encoding) > heavyLoad;
    // Every frame gets its share of the rate whatever its time stamp, so dropping frames does relieve a slow link.
    std::string parameters = "scenecut=0:force-cfr=1";
    switch (encoding.purpose) {
    case EncodingPurpose::live:
        options.set("preset", heavy ? "superfast" : "veryfast");
        parameters += ":filler=1"; // unlike nal-hrd, this lets the rate change
        parameters += ":rc-lookahead=" + std::to_string(liveLookahead);
        break;
    case EncodingPurpose::recording: options.set("preset", heavy ? "ultrafast" : "superfast"); break;
    case EncodingPurpose::sharing:
        options.set("preset", "veryfast");
        options.set("crf", "17");
        break;
    }
    options.set("x264-params", parameters);
    encoder.thread_count = threadsFor(encoding);
}

void configureX265(const VideoEncoding& encoding, OptionList& options)
{
    options.set("preset", "ultrafast");
    options.set("x265-params", "log-level=none:bframes=0:open-gop=0:scenecut=0:pools=" + std::to_string(threadsFor(encoding)));
}

void attachVaapiDevice(AVCodecContext& encoder, const QString& node)
{
    AVBufferRef* opened = nullptr;
    require(av_hwdevice_ctx_create(&opened, AV_HWDEVICE_TYPE_VAAPI, QFile::encodeName(node).constData(), nullptr, 0));
    const BufferPtr device(opened);
    BufferPtr surfaces(allocated(av_hwframe_ctx_alloc(device.get())));
    auto& pool = *reinterpret_cast<AVHWFramesContext*>(surfaces->data);
    pool.format = AV_PIX_FMT_VAAPI;
    pool.sw_format = AV_PIX_FMT_NV12;
    pool.width = encoder.width;
    pool.height = encoder.height;
    require(av_hwframe_ctx_init(surfaces.get()));
    encoder.pix_fmt = AV_PIX_FMT_VAAPI;
    encoder.hw_frames_ctx = surfaces.release();
}

struct Choice {
    EncoderBackend backend = EncoderBackend::software;
    QString renderNode;
};

CodecPtr open(const VideoEncoding& encoding, const Choice& choice)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName(encoding.codec, choice.backend));
    if (!codec)
        require(AVERROR_ENCODER_NOT_FOUND);
    CodecPtr encoder = makeCodec(codec);
    encoder->width = encoding.size.width();
    encoder->height = encoding.size.height();
    encoder->sample_aspect_ratio = {1, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->color_range = AVCOL_RANGE_MPEG;
    encoder->colorspace = AVCOL_SPC_BT709;
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;
    encoder->time_base = videoTimeBase;
    encoder->framerate = {encoding.fps, 1};
    encoder->gop_size = encoding.fps * encoding.keyFrameSeconds;
    encoder->max_b_frames = 0;
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    applyBitRate(*encoder, encoding);

    OptionList options;
    const bool live = encoding.purpose == EncodingPurpose::live;
    options.set("profile", encoding.codec == VideoCodec::hevc ? "main" : "high");
    options.set("forced-idr", "1");
    switch (choice.backend) {
    case EncoderBackend::nvenc: options.set("rc", live ? "cbr" : "vbr"); break;
    case EncoderBackend::vaapi:
        options.set("rc_mode", live ? "CBR" : "VBR");
        attachVaapiDevice(*encoder, choice.renderNode);
        break;
    case EncoderBackend::software:
        if (encoding.codec == VideoCodec::hevc)
            configureX265(encoding, options);
        else
            configureX264(*encoder, encoding, options);
        break;
    }
    require(avcodec_open2(encoder.get(), codec, options.get()));
    return encoder;
}

// FFmpeg lists hardware encoders that no device backs, so only a frame that comes out proves one.
bool passesTrial(VideoCodec codec, const Choice& choice)
{
    const VideoEncoding trial{.codec = codec, .size = {640, 360}, .bitRate = 1'000'000};
    const std::vector<std::uint8_t> blackRow(std::size_t(trial.size.width()) * 4);
    try {
        const CodecPtr encoder = open(trial, choice);
        const FramePtr picture = pictureFor(*encoder, convertToYuv(blackRow.data(), 0, trial.size));
        picture->pts = 0;
        bool encoded = false;
        const PacketSink sink = [&](PacketPtr) { encoded = true; };
        encodeFrame(*encoder, picture.get(), sink);
        encodeFrame(*encoder, nullptr, sink);
        // Some drivers give no headers ahead of the stream, and neither FLV nor a fragmented movie can do without.
        return encoded && encoder->extradata_size > 0;
    } catch (const EncodingError&) {
        return false;
    }
}

Choice findEncoder(VideoCodec codec)
{
    std::vector<Choice> candidates;
    if (QFile::exists("/dev/nvidiactl"))
        candidates.push_back({EncoderBackend::nvenc, {}});
    for (const QFileInfo& node : QDir("/dev/dri").entryInfoList({"renderD*"}, QDir::System, QDir::Name))
        candidates.push_back({EncoderBackend::vaapi, node.filePath()});
    const auto found = std::ranges::find_if(candidates, [&](const Choice& choice) { return passesTrial(codec, choice); });
    return found == candidates.end() ? Choice{} : *found;
}

const Choice& choiceFor(VideoCodec codec)
{
    if (codec == VideoCodec::hevc) {
        static const Choice hevc = findEncoder(VideoCodec::hevc);
        return hevc;
    }
    static const Choice h264 = findEncoder(VideoCodec::h264);
    return h264;
}

} // namespace

EncoderBackend preferredBackend(VideoCodec codec)
{
    return choiceFor(codec).backend;
}

CodecPtr openVideoEncoder(const VideoEncoding& encoding, EncoderBackend backend)
{
    return open(encoding, {backend, choiceFor(encoding.codec).renderNode});
}

void applyBitRate(AVCodecContext& encoder, const VideoEncoding& encoding)
{
    const bool averaged = encoding.purpose == EncodingPurpose::recording;
    encoder.bit_rate = encoding.purpose == EncodingPurpose::sharing ? 0 : encoding.bitRate;
    encoder.rc_max_rate = averaged ? 2 * encoding.bitRate : encoding.bitRate;
    encoder.rc_buffer_size = int(std::min<std::int64_t>(encoder.rc_max_rate, INT_MAX)); // one second
}

FramePtr pictureFor(const AVCodecContext& encoder, FramePtr picture)
{
    if (!encoder.hw_frames_ctx)
        return picture;
    const FramePtr packed = makeFrame();
    packed->format = AV_PIX_FMT_NV12;
    packed->width = picture->width;
    packed->height = picture->height;
    require(av_frame_get_buffer(packed.get(), 0));
    libyuv::I420ToNV12(picture->data[0], picture->linesize[0], picture->data[1], picture->linesize[1], picture->data[2],
        picture->linesize[2], packed->data[0], packed->linesize[0], packed->data[1], packed->linesize[1], picture->width,
        picture->height);
    FramePtr surface = makeFrame();
    require(av_hwframe_get_buffer(encoder.hw_frames_ctx, surface.get(), 0));
    require(av_hwframe_transfer_data(surface.get(), packed.get(), 0));
    return surface;
}

bool softwareHevcFits(double pixelsPerSecond, double idleCores)
{
    return pixelsPerSecond / referencePixelRate * softwareHevcCores <= idleCores * softwareHevcShare;
}

bool canEncodeHevcLive(double pixelsPerSecond)
{
    if (preferredBackend(VideoCodec::hevc) != EncoderBackend::software)
        return true;
    double busyCores = 0;
    getloadavg(&busyCores, 1);
    return avcodec_find_encoder_by_name(encoderName(VideoCodec::hevc, EncoderBackend::software))
        && softwareHevcFits(pixelsPerSecond, QThread::idealThreadCount() - busyCores);
}

void probeEncoders()
{
    choiceFor(VideoCodec::h264);
    choiceFor(VideoCodec::hevc);
}

} // namespace vellmore::media
