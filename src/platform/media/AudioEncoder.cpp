#include "platform/media/AudioEncoder.h"

#include <algorithm>
#include <cmath>

namespace vellmore::media {
namespace {

// A block further than this from where the track stands is a break: it is mended with silence, or cut.
constexpr double breakSeconds = 0.045;
// Smaller errors are averaged over about this long, which hides the jitter of the time stamps...
constexpr double averagingSeconds = 0.5;
// ...and beyond this much they are absorbed by stretching the sound, by too little to be heard.
constexpr double driftTolerance = 0.003;
constexpr double catchUpSeconds = 4;
constexpr double maximumStretch = 0.003;

constexpr int resamplerSlack = 256;

CodecPtr openAac(int bitRate)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        require(AVERROR_ENCODER_NOT_FOUND);
    CodecPtr encoder = makeCodec(codec);
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = AudioBlock::sampleRate;
    av_channel_layout_default(&encoder->ch_layout, 2);
    encoder->bit_rate = bitRate;
    encoder->time_base = {1, AudioBlock::sampleRate};
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    OptionList options;
    options.set("aac_coder", "fast"); // at our bit rates as good as the default, for a fraction of the time
    require(avcodec_open2(encoder.get(), codec, options.get()));
    return encoder;
}

ResamplerPtr openStretcher(AVCodecContext& encoder)
{
    SwrContext* made = nullptr;
    require(swr_alloc_set_opts2(&made, &encoder.ch_layout, AV_SAMPLE_FMT_FLTP, encoder.sample_rate, &encoder.ch_layout,
        AV_SAMPLE_FMT_FLT, encoder.sample_rate, 0, nullptr));
    ResamplerPtr resampler(made);
    require(av_opt_set_int(made, "flags", SWR_FLAG_RESAMPLE, 0)); // from the start: switching it on later would click
    require(swr_init(made));
    return resampler;
}

} // namespace

AudioEncoder::AudioEncoder(int bitRate, PacketSink sink)
    : m_sink(std::move(sink))
    , m_encoder(openAac(bitRate))
    , m_format(TrackFormat::of(*m_encoder))
    , m_resampler(openStretcher(*m_encoder))
{
}

void AudioEncoder::encode(const AudioBlock& block, double seconds)
{
    const int skipped = samplesToSkip(seconds, block.frames());
    const int frames = block.frames() - skipped;
    if (frames <= 0)
        return;

    const int before = waiting();
    const int room = frames + frames / 100 + resamplerSlack;
    const auto* in = reinterpret_cast<const std::uint8_t*>(block.samples().data() + skipped * AudioBlock::channels);
    std::array<std::uint8_t*, 2> out{};
    for (int channel = 0; channel < 2; ++channel) {
        m_waiting[channel].resize(before + room);
        out[channel] = reinterpret_cast<std::uint8_t*>(m_waiting[channel].data() + before);
    }
    const int made = require(swr_convert(m_resampler.get(), out.data(), room, &in, frames));
    for (auto& samples : m_waiting)
        samples.resize(before + made);
    encodeWaiting(m_encoder->frame_size);
}

// Brings the track to the block's time, and says how much of the block's start is already past.
int AudioEncoder::samplesToSkip(double seconds, int blockFrames)
{
    const int rate = m_encoder->sample_rate;
    const std::int64_t position = m_encodedFrames + waiting() + swr_get_delay(m_resampler.get(), rate);
    const std::int64_t gap = std::llround(seconds * rate) - position;
    const double lateness = double(gap) / rate;
    if (m_started && std::abs(lateness) < breakSeconds) {
        followClock(lateness, blockFrames);
        return 0;
    }
    m_averageLateness = 0;
    appendSilence(gap);
    const int skipped = int(std::clamp<std::int64_t>(-gap, 0, blockFrames));
    m_started = skipped < blockFrames; // until the break is wholly mended, the next block is placed exactly too
    return skipped;
}

void AudioEncoder::followClock(double lateness, int blockFrames)
{
    const int rate = m_encoder->sample_rate;
    m_averageLateness += (lateness - m_averageLateness) * std::min(1.0, blockFrames / (averagingSeconds * rate));
    const double stretch = std::abs(m_averageLateness) < driftTolerance
        ? 0
        : std::clamp(m_averageLateness / catchUpSeconds, -maximumStretch, maximumStretch);
    require(swr_set_compensation(m_resampler.get(), int(std::lround(stretch * rate)), rate));
}

void AudioEncoder::appendSilence(std::int64_t frames)
{
    for (; frames > 0; frames -= m_encoder->frame_size) {
        for (auto& samples : m_waiting)
            samples.resize(samples.size() + std::min<std::int64_t>(frames, m_encoder->frame_size));
        encodeWaiting(m_encoder->frame_size);
    }
}

void AudioEncoder::encodeWaiting(int atLeast)
{
    while (waiting() >= atLeast) {
        const FramePtr frame = makeFrame();
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->nb_samples = std::min(waiting(), m_encoder->frame_size);
        frame->pts = m_encodedFrames;
        require(av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout));
        require(av_frame_get_buffer(frame.get(), 0));
        for (int channel = 0; channel < 2; ++channel) {
            auto& samples = m_waiting[channel];
            const auto end = samples.begin() + frame->nb_samples;
            // One stray value from a plug-in would make the encoder refuse the whole frame.
            std::transform(samples.begin(), end, reinterpret_cast<float*>(frame->data[channel]),
                [](float sample) { return std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f; });
            samples.erase(samples.begin(), end);
        }
        m_encodedFrames += frame->nb_samples;
        send(frame.get());
    }
}

void AudioEncoder::send(const AVFrame* frame)
{
    // The encoder's lead-in lies before zero, where neither FLV nor a fragmented movie can put it.
    encodeFrame(*m_encoder, frame, [this](PacketPtr packet) {
        if (packet->pts >= 0)
            m_sink(std::move(packet));
    });
}

void AudioEncoder::finish()
{
    encodeWaiting(1);
    send(nullptr);
}

} // namespace vellmore::media
