#include "base/AudioBlock.h"
#include "platform/media/TrackReader.h"

#include <algorithm>
#include <cmath>

namespace vellmore {
namespace {

constexpr int rate = AudioBlock::sampleRate;
constexpr int channels = AudioBlock::channels;
// Compressed sound leans on what came before it, so decoding starts this much ahead of the place sought.
constexpr double runUpSeconds = 0.25;

struct SampleFormat {
    int encoding = AV_SAMPLE_FMT_NONE;
    int rate = 0;
    int channels = 0;

    bool operator==(const SampleFormat&) const = default;
};

ffmpeg::ResamplerPtr makeResampler(const AVFrame& sound)
{
    AVChannelLayout from = sound.ch_layout;
    if (from.order != AV_CHANNEL_ORDER_NATIVE)
        av_channel_layout_default(&from, sound.ch_layout.nb_channels);
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, channels);
    SwrContext* made = nullptr;
    swr_alloc_set_opts2(
        &made, &stereo, AV_SAMPLE_FMT_FLT, rate, &from, AVSampleFormat(sound.format), sound.sample_rate, 0, nullptr);
    ffmpeg::ResamplerPtr resampler(made);
    if (!resampler)
        return nullptr;
    // Left to itself the library plays mono 3 dB down, and lets surround add up beyond full scale.
    const double bothSides[] = {1, 1};
    if (from.nb_channels == 1)
        swr_set_matrix(made, bothSides, 1);
    av_opt_set_double(made, "rematrix_maxval", 1, 0);
    return swr_init(made) < 0 ? nullptr : std::move(resampler);
}

} // namespace

struct AudioDecoder::State {
    QString path;
    ffmpeg::TrackReader track;
    ffmpeg::ResamplerPtr resampler;
    SampleFormat format;
    std::vector<float> decoded;
    std::size_t taken = 0;
    std::int64_t position = 0; // frames
    std::int64_t framesToSkip = 0;
    bool hasJustSought = false;

    void resample(const AVFrame* sound)
    {
        const int count = sound ? sound->nb_samples : 0;
        const int room = resampler ? std::max(swr_get_out_samples(resampler.get(), count), 0) : 0;
        decoded.resize(std::size_t(room) * channels);
        auto* out = reinterpret_cast<std::uint8_t*>(decoded.data());
        const auto** in = sound ? const_cast<const std::uint8_t**>(sound->extended_data) : nullptr;
        const int made = room > 0 ? std::max(swr_convert(resampler.get(), &out, room, in, count), 0) : 0;
        decoded.resize(std::size_t(made) * channels);
        std::ranges::replace_if(
            decoded, [](float sample) { return !std::isfinite(sample); }, 0.0f);

        const std::int64_t skipped = std::min<std::int64_t>(framesToSkip, made);
        framesToSkip -= skipped;
        taken = std::size_t(skipped) * channels;
    }

    // False at the end.
    bool decodeMore()
    {
        const AVFrame* sound = track.next();
        if (!sound) {
            resample(nullptr);
            resampler.reset();
            format = {};
            return !decoded.empty();
        }
        if (const SampleFormat now{sound->format, sound->sample_rate, sound->ch_layout.nb_channels}; now != format) {
            format = now;
            resampler = makeResampler(*sound);
        }
        if (const auto time = track.timeOf(*sound); std::exchange(hasJustSought, false) && time)
            framesToSkip = std::max<std::int64_t>(position - std::llround(*time * rate), 0);
        resample(sound);
        return true;
    }

    bool goBefore(double seconds)
    {
        if (seconds > runUpSeconds)
            return track.seekBefore(seconds - runUpSeconds);
        // Only a fresh decoder leaves out the encoder's lead-in exactly.
        auto reopened = ffmpeg::TrackReader::open(path, AVMEDIA_TYPE_AUDIO);
        if (reopened)
            track = std::move(*reopened);
        return reopened.has_value();
    }
};

std::unique_ptr<AudioDecoder> AudioDecoder::open(const QString& path)
{
    auto track = ffmpeg::TrackReader::open(path, AVMEDIA_TYPE_AUDIO);
    if (!track)
        return nullptr;
    return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::make_unique<State>(State{path, std::move(*track)})));
}

AudioDecoder::AudioDecoder(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

AudioDecoder::~AudioDecoder() = default;

const MediaInfo& AudioDecoder::info() const
{
    return m_state->track.info();
}

int AudioDecoder::read(std::span<float> samples)
{
    State& state = *m_state;
    const std::size_t wanted = samples.size() / channels * channels;
    std::size_t written = 0;
    while (written < wanted && (state.taken < state.decoded.size() || state.decodeMore())) {
        const std::size_t count = std::min(wanted - written, state.decoded.size() - state.taken);
        std::copy_n(state.decoded.data() + state.taken, count, samples.data() + written);
        state.taken += count;
        written += count;
    }
    state.position += std::int64_t(written / channels);
    return int(written / channels);
}

bool AudioDecoder::seek(double seconds)
{
    State& state = *m_state;
    seconds = std::max(toSeconds(toHostTicks(seconds)), 0.0);
    if (!state.goBefore(seconds))
        return false;
    state.format = {};
    state.resampler.reset();
    state.decoded.clear();
    state.taken = 0;
    state.framesToSkip = 0;
    state.position = std::llround(seconds * rate);
    state.hasJustSought = true;
    return true;
}

double AudioDecoder::position() const
{
    return double(m_state->position) / rate;
}

} // namespace vellmore
