#include "audio/Dsp.h"

#ifdef __SSE2__
#include <xmmintrin.h>
#endif

namespace vellmore::dsp {
namespace {

struct Angle {
    double cosine;
    double alpha;

    Angle(double frequency, double q)
        : cosine(std::cos(2 * std::numbers::pi * frequency / rate))
        , alpha(std::sin(2 * std::numbers::pi * frequency / rate) / (2 * q))
    {
    }
};

} // namespace

void rampGain(std::span<float> samples, float from, float to)
{
    if (from == 1 && to == 1)
        return;
    const int frames = int(samples.size() / 2);
    const float step = (to - from) / float(frames);
    for (int frame = 0; frame < frames; ++frame) {
        const float gain = to - step * float(frames - 1 - frame);
        samples[2 * frame] *= gain;
        samples[2 * frame + 1] *= gain;
    }
}

#ifdef __SSE2__
FlushDenormals::FlushDenormals()
    : m_previous(_mm_getcsr())
{
    constexpr unsigned flushResultsAndInputs = 0x8040;
    _mm_setcsr(m_previous | flushResultsAndInputs);
}

FlushDenormals::~FlushDenormals()
{
    _mm_setcsr(m_previous);
}
#else
// Other processors handle these values at full speed.
FlushDenormals::FlushDenormals() = default;
FlushDenormals::~FlushDenormals() = default;
#endif

void Biquad::highPass(double frequency, double q)
{
    const auto [cosine, alpha] = Angle(frequency, q);
    tune({(1 + cosine) / 2, -1 - cosine, (1 + cosine) / 2}, {1 + alpha, -2 * cosine, 1 - alpha});
}

void Biquad::lowPass(double frequency, double q)
{
    const auto [cosine, alpha] = Angle(frequency, q);
    tune({(1 - cosine) / 2, 1 - cosine, (1 - cosine) / 2}, {1 + alpha, -2 * cosine, 1 - alpha});
}

void Biquad::peak(double frequency, double q, double gainDB)
{
    const auto [cosine, alpha] = Angle(frequency, q);
    const double height = std::pow(10, gainDB / 40);
    tune({1 + alpha * height, -2 * cosine, 1 - alpha * height}, {1 + alpha / height, -2 * cosine, 1 - alpha / height});
}

void Biquad::tune(std::array<double, 3> numerator, std::array<double, 3> denominator)
{
    m_b0 = numerator[0] / denominator[0];
    m_b1 = numerator[1] / denominator[0];
    m_b2 = numerator[2] / denominator[0];
    m_a1 = denominator[1] / denominator[0];
    m_a2 = denominator[2] / denominator[0];
}

void Biquad::process(float* left, float* right, int frames)
{
    const auto filter = [this](float& sample, double* state) {
        const double in = sample;
        const double out = m_b0 * in + state[0];
        state[0] = m_b1 * in - m_a1 * out + state[1];
        state[1] = m_b2 * in - m_a2 * out;
        sample = float(out);
    };
    for (int i = 0; i < frames; ++i) {
        filter(left[i], m_state[0]);
        filter(right[i], m_state[1]);
    }
}

// Prime lengths, so that no two echoes keep falling together.
Reverb::Reverb()
    : m_diffusers{DelayLine(139), DelayLine(211), DelayLine(379), DelayLine(557)}
{
    for (const int frames : {1087, 1283, 1511, 1777, 2039, 2357, 2699, 3089})
        m_lines.emplace_back(frames);
}

void Reverb::configure(float decay, float damping, float wet)
{
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        m_feedback[i] = std::pow(0.001f, float(m_lines[i].frames()) / (decay * rate));
    m_damping = 0.85f * damping;
    m_wet = wet;
}

void Reverb::process(float* left, float* right, int frames)
{
    constexpr float diffusion = 0.6f;
    constexpr float wetLevel = 0.35f;
    for (int frame = 0; frame < frames; ++frame) {
        float input = (left[frame] + right[frame]) / 2;
        for (DelayLine& diffuser : m_diffusers) {
            const float delayed = diffuser.front();
            const float fed = input + diffusion * delayed;
            diffuser.push(fed);
            input = delayed - diffusion * fed;
        }
        float sum = 0;
        float sides[2] = {};
        for (std::size_t i = 0; i < m_damped.size(); ++i) {
            const float delayed = m_lines[i].front();
            m_damped[i] += (1 - m_damping) * (delayed * m_feedback[i] - m_damped[i]);
            sum += m_damped[i];
            sides[i % 2] += i & 2 ? -delayed : delayed;
        }
        // A reflection that spreads every line over all the others and loses no energy.
        for (std::size_t i = 0; i < m_damped.size(); ++i)
            m_lines[i].push(input + m_damped[(i + 1) % m_damped.size()] - sum / 4);
        left[frame] += m_wet * (wetLevel * sides[0] - left[frame]);
        right[frame] += m_wet * (wetLevel * sides[1] - right[frame]);
    }
}

// A Kaiser-windowed sinc that lets through nine tenths of the band that both rates share.
Resampler::Resampler(double step, int channels, int mostFrames)
    : m_step(step)
    , m_channels(std::clamp(channels, 1, 2))
{
    constexpr int zeroCrossings = 24;
    constexpr double beta = 7;
    const double cutoff = 0.9 * std::min(1.0, 1 / step);
    m_halfWidth = 2 * int(std::ceil(zeroCrossings / std::min(1.0, 1 / step) / 2)); // even, so that the taps go in fours
    m_taps = 2 * m_halfWidth;
    m_table.resize(std::size_t((phases + 1) * m_taps));
    for (int row = 0; row <= phases; ++row) {
        float* weights = &m_table[std::size_t(row * m_taps)];
        double sum = 0;
        for (int tap = 0; tap < m_taps; ++tap) {
            const double x = tap - (m_halfWidth - 1) - double(row) / phases;
            const double edge = x / m_halfWidth;
            const double window = std::abs(edge) >= 1 ? 0 : std::cyl_bessel_i(0, beta * std::sqrt(1 - edge * edge));
            const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * cutoff * x) / (std::numbers::pi * cutoff * x);
            weights[tap] = float(cutoff * sinc * window);
            sum += weights[tap];
        }
        // Each row passes a constant exactly, so that no phase hums.
        for (int tap = 0; tap < m_taps; ++tap)
            weights[tap] = float(weights[tap] / sum);
    }
    for (std::vector<float>& history : std::span(m_history, std::size_t(m_channels)))
        history.assign(std::size_t(mostFrames + 2 * m_taps + int(std::ceil(step)) + 2), 0.f);
    m_filled = m_halfWidth;
    m_position = m_halfWidth;
}

int Resampler::process(const float* const* input, int frames, float* const* output)
{
    for (int channel = 0; channel < m_channels; ++channel)
        std::copy_n(input[channel], frames, m_history[channel].begin() + m_filled);
    m_filled += frames;
    int given = 0;
    for (; int(m_position) + m_halfWidth < m_filled; m_position += m_step, ++given) {
        const int first = int(m_position) - m_halfWidth + 1;
        const double phase = (m_position - std::floor(m_position)) * phases;
        const int row = std::min(int(phase), phases - 1);
        const auto share = float(phase - row);
        const float* lower = &m_table[std::size_t(row * m_taps)];
        const float* upper = lower + m_taps;
        for (int channel = 0; channel < m_channels; ++channel) {
            const float* x = &m_history[channel][std::size_t(first)];
            float low[4] = {};
            float high[4] = {};
            for (int tap = 0; tap < m_taps; tap += 4) {
                for (int lane = 0; lane < 4; ++lane) {
                    low[lane] += x[tap + lane] * lower[tap + lane];
                    high[lane] += x[tap + lane] * upper[tap + lane];
                }
            }
            const float below = (low[0] + low[1]) + (low[2] + low[3]);
            const float above = (high[0] + high[1]) + (high[2] + high[3]);
            output[channel][given] = below + share * (above - below);
        }
    }
    // Only what the next frames still reach is kept.
    const int done = std::clamp(int(m_position) - m_halfWidth + 1, 0, m_filled);
    for (int channel = 0; channel < m_channels; ++channel)
        std::copy(m_history[channel].begin() + done, m_history[channel].begin() + m_filled, m_history[channel].begin());
    m_filled -= done;
    m_position -= done;
    return given;
}

void Limiter::configure(float ceiling, float releaseSeconds)
{
    m_ceiling = ceiling;
    m_release = smoothing(releaseSeconds);
}

float Limiter::process(float* left, float* right, int frames, int stride)
{
    constexpr float negligible = 1e-6f;
    float lowest = 1;
    for (int i = 0; i < frames * stride; i += stride) {
        // The reduction that a sample needs is held for as long as it is in the window, so the window's average is
        // deep enough just as that sample leaves the delay.
        const float peak = std::max(std::abs(left[i]), std::abs(right[i]));
        const float needed = peak > m_ceiling ? 1 - m_ceiling / peak : 0;
        if (m_hold > 0)
            --m_hold;
        else
            m_reduction = m_reduction < negligible ? 0 : m_reduction * (1 - m_release);
        if (needed > 0 && needed >= m_reduction * (1 - m_release * lookAhead)) {
            m_reduction = std::max(m_reduction, needed);
            m_hold = lookAhead;
        }
        m_recentSum += double(m_reduction) - m_recent.front();
        m_recent.push(m_reduction);
        const auto gain = float(1 - m_recentSum * (1.0 / lookAhead));
        lowest = std::min(lowest, gain);

        float* const sides[] = {&left[i], &right[i]};
        for (int side = 0; side < 2; ++side) {
            const float delayed = m_delays[side].front();
            m_delays[side].push(*sides[side]);
            *sides[side] = std::clamp(delayed * gain, -m_ceiling, m_ceiling); // against rounding only
        }
    }
    return lowest;
}

} // namespace vellmore::dsp
