// Each preset is a short row of simple stages.
#include "audio/Voice.h"

#include "audio/Dsp.h"
#include "platform/plugins/Plugin.h"

#include <rubberband/RubberBandStretcher.h>

namespace vellmore {
namespace {

using Stage = std::function<void(float* left, float* right, int frames)>;
using RubberBand::RubberBandStretcher;

// The stretcher gives its output in lumps. A little is kept in hand, so that every block can be filled.
Stage pitch(double semitones, int channels)
{
    constexpr int inHand = 768;
    const auto stretcher = std::make_shared<RubberBandStretcher>(AudioBlock::sampleRate, std::size_t(channels),
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever
            | RubberBandStretcher::OptionChannelsTogether | RubberBandStretcher::OptionTransientsSmooth,
        1.0, std::exp2(semitones / 12));
    stretcher->setMaxProcessSize(Plugin::maximumFrames);
    return [stretcher, isPrimed = false](float* left, float* right, int frames) mutable {
        float* const channels[] = {left, right};
        stretcher->process(channels, std::size_t(frames), false);
        isPrimed = stretcher->available() >= frames + (isPrimed ? 0 : inHand);
        if (isPrimed) {
            stretcher->retrieve(channels, std::size_t(frames));
            if (stretcher->getChannelCount() == 1)
                std::copy_n(left, frames, right);
        } else {
            std::fill_n(left, frames, 0.f);
            std::fill_n(right, frames, 0.f);
        }
    };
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
