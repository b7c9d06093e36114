#include "platform/media/VideoEncoder.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace vellmore::media {
namespace {

// A picture this close to its regular turn (in frames) takes that turn, so that jitter does not reach the file.
constexpr double cadenceTolerance = 0.4;
// FLV counts in milliseconds, and two pictures must not share one.
constexpr std::int64_t minimumStep = 2 * videoTimeBase.den / 1000;

std::span<const std::uint8_t> headersOf(const TrackFormat& format)
{
    return {format.parameters->extradata, std::size_t(format.parameters->extradata_size)};
}

PacketPtr prefixed(const AVPacket& packet, std::span<const std::uint8_t> prefix)
{
    PacketPtr whole = makePacket();
    require(av_new_packet(whole.get(), int(prefix.size()) + packet.size));
    require(av_packet_copy_props(whole.get(), &packet));
    std::copy_n(packet.data, packet.size, std::ranges::copy(prefix, whole->data).out);
    return whole;
}

} // namespace

VideoEncoder::VideoEncoder(const VideoEncoding& encoding, PacketSink sink, std::optional<EncoderBackend> backend)
    : m_encoding(encoding)
    , m_sink(std::move(sink))
    , m_backend(backend ? *backend : preferredBackend(encoding.codec))
    , m_frameTicks(videoTimeBase.den / std::max(1, encoding.fps))
{
    open();
}

void VideoEncoder::open()
{
    try {
        m_encoder = openVideoEncoder(m_encoding, m_backend);
    } catch (const EncodingError&) {
        // A device also refuses a size it cannot do, or one session too many.
        if (std::exchange(m_backend, EncoderBackend::software) == EncoderBackend::software)
            throw;
        m_encoder = openVideoEncoder(m_encoding, m_backend);
    }
    const TrackFormat previous = std::exchange(m_format, TrackFormat::of(*m_encoder));
    if (const auto headers = headersOf(m_format); previous.parameters && !std::ranges::equal(headers, headersOf(previous))) {
        m_inlineHeaders.assign(headers.begin(), headers.end());
        m_headersChanged = true;
    }
    m_lastKeyPts.reset();
}

void VideoEncoder::encode(FramePtr picture, double seconds)
{
    submit(*picture, stampFor(seconds));
}

void VideoEncoder::submit(const AVFrame& picture, std::int64_t pts)
{
    if (!m_encoder)
        open();
    // The packets are passed on afterwards: a failure of the sink is not the device's.
    std::vector<PacketPtr> packets;
    try {
        FramePtr input = makeFrame();
        require(av_frame_ref(input.get(), &picture));
        input = pictureFor(*m_encoder, std::move(input));
        input->pts = pts;
        input->pict_type = takeKeyFrameTurn(pts) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        encodeFrame(*m_encoder, input.get(), [&](PacketPtr packet) { packets.push_back(std::move(packet)); });
    } catch (const EncodingError&) {
        if (std::exchange(m_backend, EncoderBackend::software) == EncoderBackend::software)
            throw;
        m_encoder.reset();
        return submit(picture, pts);
    }
    for (PacketPtr& packet : packets)
        deliver(std::move(packet));
}

void VideoEncoder::deliver(PacketPtr packet)
{
    packet->dts = packet->pts; // no reordering, whatever an encoder guesses at its start
    packet->duration = m_frameTicks;
    if (!m_inlineHeaders.empty() && (packet->flags & AV_PKT_FLAG_KEY))
        packet = prefixed(*packet, m_inlineHeaders);
    if (std::exchange(m_headersChanged, false)) {
        std::uint8_t* announced = av_packet_new_side_data(packet.get(), AV_PKT_DATA_NEW_EXTRADATA, m_inlineHeaders.size());
        if (announced)
            std::ranges::copy(m_inlineHeaders, announced);
    }
    m_sink(std::move(packet));
}

void VideoEncoder::setBitRate(std::int64_t bitRate)
{
    if (std::exchange(m_encoding.bitRate, bitRate) == bitRate || !m_encoder)
        return;
    if (m_backend == EncoderBackend::vaapi)
        drain(); // it only takes a rate when it opens
    else
        applyBitRate(*m_encoder, m_encoding);
}

void VideoEncoder::drain()
{
    if (const CodecPtr encoder = std::move(m_encoder))
        encodeFrame(*encoder, nullptr, [this](PacketPtr packet) { deliver(std::move(packet)); });
}

std::int64_t VideoEncoder::stampFor(double seconds)
{
    std::int64_t pts = std::llround(seconds * videoTimeBase.den);
    if (m_lastPts) {
        const std::int64_t turn = *m_lastPts + m_frameTicks;
        const bool onTime = double(std::abs(pts - turn)) < cadenceTolerance * double(m_frameTicks);
        pts = onTime ? turn : std::max(pts, *m_lastPts + minimumStep);
    }
    m_lastPts = pts;
    return pts;
}

// Key frames go by the clock as well as by count: the platforms want one every so often even when frames are lost.
bool VideoEncoder::takeKeyFrameTurn(std::int64_t pts)
{
    const std::int64_t interval = std::int64_t(m_encoding.keyFrameSeconds) * videoTimeBase.den;
    const bool due =
        !m_lastKeyPts || pts - *m_lastKeyPts >= interval - m_frameTicks / 2 || m_framesSinceKey >= m_encoder->gop_size;
    if (due) {
        m_lastKeyPts = pts;
        m_framesSinceKey = 0;
    }
    ++m_framesSinceKey;
    return due;
}

} // namespace vellmore::media
