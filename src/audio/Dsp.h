// The small building blocks of the effects, all at 48 kHz. Each object belongs to one thread at a time.
#pragma once

#include "base/AudioBlock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace vellmore::dsp {

inline constexpr float rate = AudioBlock::sampleRate;
inline constexpr float tau = 2 * std::numbers::pi_v<float>;

// Silence in place of what no sound card produces: not-a-number, infinity, or anything 40 dB above full scale.
inline float sane(float sample)
{
    return std::abs(sample) <= 100 ? sample : 0;
}

// The share of the way to its target that a smoothed value covers in one frame.
inline float smoothing(float seconds)
{
    return 1 - std::exp(-1 / (seconds * rate));
}

// Multiplies interleaved stereo by a gain that glides, since one that jumps clicks.
void rampGain(std::span<float> samples, float from, float to);

// While it lives, vanishing values count as zero on this thread: the tail of a filter would otherwise crawl.
class FlushDenormals {
public:
    FlushDenormals();
    ~FlushDenormals();

private:
    unsigned m_previous = 0;
};

// A stereo second-order filter. It may be tuned while it runs.
class Biquad {
public:
    void highPass(double frequency, double q);
    void lowPass(double frequency, double q);
    void peak(double frequency, double q, double gainDB);
    void process(float* left, float* right, int frames);

private:
    void tune(std::array<double, 3> numerator, std::array<double, 3> denominator);

    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_state[2][2] = {};
};

class DelayLine {
public:
    explicit DelayLine(int frames)
        : m_samples(std::size_t(frames))
    {
    }

    int frames() const { return int(m_samples.size()); }
    // What was pushed `frames()` pushes ago.
    float front() const { return m_samples[m_index]; }
    void push(float sample)
    {
        m_samples[m_index] = sample;
        m_index = m_index + 1 == m_samples.size() ? 0 : m_index + 1;
    }

private:
    std::vector<float> m_samples;
    std::size_t m_index = 0;
};

// Eight delay lines that feed one another, behind a few diffusers.
class Reverb {
public:
    Reverb();
    // `decay` is the time to fall by 60 dB; `damping` (of the highs) and `wet` go from 0 to 1.
    void configure(float decay, float damping, float wet);
    void process(float* left, float* right, int frames);

private:
    std::vector<DelayLine> m_diffusers;
    std::vector<DelayLine> m_lines;
    std::array<float, 8> m_feedback = {};
    std::array<float, 8> m_damped = {};
    float m_damping = 0;
    float m_wet = 0;
};

// Changes the speed of the sound by a ratio that never changes, so that its filters are worked out once. The sound
// comes out `halfWidth()` input frames late.
class Resampler {
public:
    // Takes `step` frames for every frame that it gives, at most `mostFrames` at a time.
    Resampler(double step, int channels, int mostFrames);

    int halfWidth() const { return m_halfWidth; }
    // The room that `process` may need for `frames` frames in.
    int mostOutput(int frames) const { return int(std::ceil(frames / m_step)) + 2; }
    // Returns how many frames it wrote to each of `output`.
    int process(const float* const* input, int frames, float* const* output);

private:
    static constexpr int phases = 256;

    double m_step;
    int m_channels;
    int m_halfWidth;
    int m_taps;
    std::vector<float> m_table; // `phases + 1` rows of `m_taps` weights, the fraction of a frame growing row by row
    std::vector<float> m_history[2];
    int m_filled = 0;
    double m_position = 0; // of the next frame to give, in `m_history`
};

// Looks ahead, so that the gain has come down smoothly by the time a peak arrives and no sample passes the ceiling.
class Limiter {
public:
    static constexpr int lookAhead = 192;

    void configure(float ceiling, float releaseSeconds);
    // `stride` is 2 for interleaved samples. Returns the lowest gain that it applied.
    float process(float* left, float* right, int frames, int stride = 1);

private:
    float m_ceiling = 1;
    float m_release = 1;
    DelayLine m_delays[2] = {DelayLine(lookAhead - 1), DelayLine(lookAhead - 1)};
    DelayLine m_recent{lookAhead}; // reductions, averaged to round off the attack
    double m_recentSum = 0;
    float m_reduction = 0; // 1 minus the gain
    int m_hold = 0;
};

} // namespace vellmore::dsp
