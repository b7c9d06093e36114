// Each preset is a short row of simple stages.
#include "audio/Voice.h"

#include "audio/Dsp.h"
#include "platform/plugins/Plugin.h"

#include <rubberband/RubberBandStretcher.h>

namespace vellmore {
namespace {

using Stage = std::function<void(float* left, float* right, int frames)>;
using RubberBand::RubberBandStretcher;

// The stretcher changes the length of the sound, and the resampler changes its speed back to the length that it had:
// the library's own resampler expects its ratio to keep changing, and works out its filter afresh for every sample.
// Higher, the sound is sped up before it is stretched, so that there is less to stretch; lower, it is slowed down after.
// The stretcher gives its output in lumps. A little is kept in hand, so that every block can be filled.
class PitchShifter {
public:
    PitchShifter(double semitones, int channels)
        : m_scale(std::exp2(semitones / 12))
        , m_channels(channels)
        , m_stretcher(AudioBlock::sampleRate, std::size_t(channels),
              RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever
                  | RubberBandStretcher::OptionChannelsTogether | RubberBandStretcher::OptionTransientsSmooth,
              m_scale, 1.0)
        , m_resampler(m_scale, channels, chunk)
    {
        m_stretcher.setMaxProcessSize(Plugin::maximumFrames);
        for (int channel = 0; channel < 2; ++channel) {
            m_between[channel].resize(std::size_t(m_resampler.mostOutput(chunk)));
            m_slowed[channel].resize(slowedRoom);
        }
    }

    void process(float* left, float* right, int frames)
    {
        float* const sides[] = {left, right};
        float* const between[] = {m_between[0].data(), m_between[1].data()};
        if (m_scale > 1) {
            const int count = m_resampler.process(sides, frames, between);
            m_stretcher.process(between, std::size_t(count), false);
            m_isPrimed = m_stretcher.available() >= frames + (m_isPrimed ? 0 : inHand);
            if (m_isPrimed)
                m_stretcher.retrieve(sides, std::size_t(frames));
        } else {
            m_stretcher.process(sides, std::size_t(frames), false);
            for (int available = 0; (available = std::min(m_stretcher.available(), chunk)) > 0;) {
                m_stretcher.retrieve(between, std::size_t(available));
                slow(between, available);
            }
            m_isPrimed = m_slowedEnd - m_slowedBegin >= frames + (m_isPrimed ? 0 : inHand);
            for (int channel = 0; m_isPrimed && channel < m_channels; ++channel)
                std::copy_n(m_slowed[channel].begin() + m_slowedBegin, frames, sides[channel]);
            if (m_isPrimed)
                m_slowedBegin += frames;
        }
        if (!m_isPrimed) {
            std::fill_n(left, frames, 0.f);
            std::fill_n(right, frames, 0.f);
        } else if (m_channels == 1) {
            std::copy_n(left, frames, right);
        }
    }

private:
    static constexpr int inHand = 768;
    static constexpr int chunk = Plugin::maximumFrames;
    static constexpr std::size_t slowedRoom = 16 * Plugin::maximumFrames;

    void slow(const float* const* stretched, int frames)
    {
        if (m_slowedEnd + m_resampler.mostOutput(frames) > int(slowedRoom)) {
            for (int channel = 0; channel < m_channels; ++channel) {
                const auto begin = m_slowed[channel].begin();
                std::copy(begin + m_slowedBegin, begin + m_slowedEnd, begin);
            }
            m_slowedEnd -= std::exchange(m_slowedBegin, 0);
        }
        // Only a stretcher gone wrong gives so much more than it takes: what is late is dropped rather than let grow.
        if (m_slowedEnd + m_resampler.mostOutput(frames) > int(slowedRoom))
            m_slowedEnd = 0;
        float* const ends[] = {m_slowed[0].data() + m_slowedEnd, m_slowed[1].data() + m_slowedEnd};
        m_slowedEnd += m_resampler.process(stretched, frames, ends);
    }

    double m_scale;
    int m_channels;
    RubberBandStretcher m_stretcher;
    dsp::Resampler m_resampler;
    std::vector<float> m_between[2]; // sped up on its way in, or stretched on its way out
    std::vector<float> m_slowed[2];
    int m_slowedBegin = 0;
    int m_slowedEnd = 0;
    bool m_isPrimed = false;
};

Stage pitch(double semitones, int channels)
{
    const auto shifter = std::make_shared<PitchShifter>(semitones, channels);
    return [shifter](float* left, float* right, int frames) { shifter->process(left, right, frames); };
}

// At a depth of 1 this is a ring modulator; below, a tremolo.
Stage modulation(float frequency, float depth)
{
    const float loudness = 1 / std::sqrt((1 - depth) * (1 - depth) + depth * depth / 2);
    return [=, phase = 0.f](float* left, float* right, int frames) mutable {
        for (int i = 0; i < frames; ++i) {
            const float gain = loudness * (1 - depth + depth * std::sin(dsp::tau * phase));
            left[i] *= gain;
            right[i] *= gain;
            phase += frequency / dsp::rate;
            phase -= std::floor(phase);
        }
    };
}

// Long, it is an echo; a few milliseconds short, it rings like metal.
Stage repeats(float seconds, float feedback, float level)
{
    const dsp::DelayLine line(int(std::lround(seconds * dsp::rate)));
    return [=, lines = std::array{line, line}](float* left, float* right, int frames) mutable {
        for (int side = 0; side < 2; ++side) {
            for (float& sample : std::span(side == 0 ? left : right, std::size_t(frames))) {
                sample += feedback * lines[side].front();
                lines[side].push(sample);
                sample *= level;
            }
        }
    };
}

Stage saturation(float drive, float level)
{
    return [=](float* left, float* right, int frames) {
        for (float* side : {left, right})
            std::transform(side, side + frames, side, [=](float x) { return level * drive * x / (1 + std::abs(drive * x)); });
    };
}

Stage band(double lowest, double highest)
{
    constexpr double flat = std::numbers::sqrt2 / 2;
    std::array<dsp::Biquad, 4> filters;
    for (int i = 0; i < 2; ++i) {
        filters[i].highPass(lowest, flat);
        filters[2 + i].lowPass(highest, flat);
    }
    return [filters](float* left, float* right, int frames) mutable {
        for (dsp::Biquad& filter : filters)
            filter.process(left, right, frames);
    };
}

Stage cavern()
{
    dsp::Reverb reverb;
    reverb.configure(1.8f, 0.6f, 0.3f);
    return [reverb](float* left, float* right, int frames) mutable { reverb.process(left, right, frames); };
}

// The pitch comes first wherever there is one, while the two sides are still alike when the sound is mono.
std::vector<Stage> stagesOf(VoicePreset preset, int channels)
{
    switch (preset) {
    case VoicePreset::normal: break;
    case VoicePreset::deep: return {pitch(-4, channels)};
    case VoicePreset::high: return {pitch(5, channels)};
    case VoicePreset::robot: return {modulation(50, 1), repeats(0.008f, 0.6f, 0.75f)};
    case VoicePreset::radio: return {saturation(5, 0.45f), band(400, 3200)};
    case VoicePreset::alien: return {pitch(8, channels), modulation(16, 0.45f), repeats(0.021f, 0.45f, 0.85f)};
    case VoicePreset::demon: return {pitch(-8, channels), saturation(6, 0.4f), cavern()};
    case VoicePreset::echo: return {repeats(0.28f, 0.4f, 0.9f)};
    }
    return {};
}

} // namespace

Voice::Voice(VoicePreset preset, int channels)
    : m_stages(stagesOf(preset, std::clamp(channels, 1, 2)))
{
}

void Voice::process(float* left, float* right, int frames)
{
    for (Stage& stage : m_stages)
        stage(left, right, frames);
}

} // namespace vellmore
