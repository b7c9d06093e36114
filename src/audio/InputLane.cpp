#include "audio/InputLane.h"

#include "audio/Dsp.h"

#include <cstring>

namespace vellmore {
namespace {

constexpr int rate = AudioBlock::sampleRate;
constexpr std::int64_t ringFrames = 1 << 16;

// Time stamps jitter by a cycle or so. Beyond this, the input has paused or jumped.
constexpr double jumpSeconds = 0.03;
constexpr double leadSmoothingSeconds = 1;
constexpr double correctionPerSecond = 0.2; // 200 ppm of drift then stays within a millisecond
constexpr double largestCorrection = 0.002; // 3.5 cents
constexpr float fadeFrames = 96;
constexpr float tailDecay = 0.96f;

constexpr int lateWritesBeforeSlip = 8;
constexpr int timelyWritesBeforeCatchUp = 1000;
constexpr HostTime slipMargin = hostTicksPerSecond / 50;

constexpr int taps = 24;
constexpr int reach = taps / 2;
constexpr int phases = 128;

using Four = float __attribute__((vector_size(16)));

Four load(const float* values)
{
    Four four;
    std::memcpy(&four, values, sizeof four);
    return four;
}

// A Kaiser-windowed sinc for each fraction of a frame: flat to 19 kHz.
struct Kernel {
    float weights[phases + 1][taps];

    Kernel()
    {
        constexpr double beta = 7.5;
        for (int phase = 0; phase <= phases; ++phase) {
            for (int tap = 0; tap < taps; ++tap) {
                const double x = tap - (reach - 1) - double(phase) / phases;
                const double window = besselI0(beta * std::sqrt(std::max(0.0, 1 - x * x / (reach * reach)))) / besselI0(beta);
                weights[phase][tap] = float(x == 0 ? 1 : window * std::sin(M_PI * x) / (M_PI * x));
            }
        }
    }

    static double besselI0(double x)
    {
        double sum = 1;
        double term = 1;
        for (int k = 1; k < 24; ++k)
            sum += term *= x * x / (4.0 * k * k);
        return sum;
    }
};

HostTime ticksOf(std::size_t frames)
{
    return HostTime(frames) * hostTicksPerSecond / rate;
}

} // namespace

// The ring's start is repeated after its end, so that the resampler's window is always in one piece.
inline void InputLane::append(float left, float right)
{
    const auto index = std::size_t(m_written & (ringFrames - 1));
    m_ring[0][index] = left;
    m_ring[1][index] = right;
    if (index < taps) {
        m_ring[0][ringFrames + index] = left;
        m_ring[1][ringFrames + index] = right;
    }
    if (left != 0 || right != 0)
        m_lastSounding = m_written;
    ++m_written;
}

void InputLane::write(std::span<const float> samples, HostTime time)
{
    for (std::vector<float>& channel : m_ring)
        channel.resize(ringFrames + taps);
    followLateness(time);
    time += m_slip;

    // A pause is filled in, so that what came before it keeps its place in time. Both of its edges are rounded off.
    std::size_t next = 0;
    if (const double pause = toSeconds(time - m_writtenUntil); pause > jumpSeconds) {
        const auto last = std::size_t((m_written - 1) & (ringFrames - 1));
        const float left = m_ring[0][last];
        const float right = m_ring[1][last];
        for (int frame = 0; frame < int(std::min(pause * rate, double(ringFrames))); ++frame) {
            const float fade = std::max(1 - float(frame) / fadeFrames, 0.f);
            append(left * fade, right * fade);
        }
        for (float fade = 0; fade < 1 && next + 1 < samples.size(); fade += 1 / fadeFrames, next += 2)
            append(dsp::sane(samples[next]) * fade, dsp::sane(samples[next + 1]) * fade);
    }
    for (; next + 1 < samples.size(); next += 2)
        append(dsp::sane(samples[next]), dsp::sane(samples[next + 1]));
    m_writtenUntil = time + ticksOf(samples.size() / 2);
}

// Sound that comes too late once is dropped, which keeps it in step with the picture. An input that is late again and
// again (a device with huge buffers) is better heard late than not at all.
void InputLane::followLateness(HostTime time)
{
    m_timelyWrites = time >= m_readUntil ? m_timelyWrites + 1 : 0;
    if (m_timelyWrites > timelyWritesBeforeCatchUp) {
        m_slip = 0;
        m_lateWrites = 0;
    }
    // The writes of one burst count once.
    if (time + m_slip >= m_readUntil || m_readUntil - m_lastLateAt < slipMargin)
        return;
    m_lateWrites = m_readUntil - m_lastLateAt > hostTicksPerSecond ? 1 : m_lateWrites + 1;
    m_lastLateAt = m_readUntil;
    if (m_lateWrites >= lateWritesBeforeSlip) {
        m_slip = m_readUntil - time + slipMargin;
        m_lateWrites = 0;
    }
}

// Moves the reading position when it is too far off for the resampler. Returns how many of the frames stay silent first.
int InputLane::align(HostTime time, int frames)
{
    const double wanted = double(m_written) - toSeconds(m_writtenUntil - time) * rate;
    const double lead = (m_position - wanted) / rate;
    const double oldest = double(std::max<std::int64_t>(m_written - ringFrames, 0) + reach);
    if (m_isFlowing && std::abs(lead) < jumpSeconds && m_position >= oldest) {
        m_lead += (lead - m_lead) * frames / (rate * leadSmoothingSeconds);
        return 0;
    }
    // Never backwards: nothing is heard twice.
    m_position = std::round(std::max({wanted, oldest, std::min(m_position, double(m_written))}));
    m_lead = 0;
    m_fadeIn = 0;
    const int silent = int(std::clamp(m_position - wanted, 0.0, double(frames)));
    if (m_position > double(m_written))
        m_position = double(m_written);
    m_isFlowing = silent < frames;
    return silent;
}

// Returns how many frames there was sound for.
int InputLane::resample(std::span<float> samples, double step)
{
    static const Kernel kernel;
    const int frames = int(std::clamp((double(m_written - reach) - m_position) / step, 0.0, double(samples.size() / 2)));
    // In fixed point, with 32 bits of fraction, from the first frame of the window.
    const auto first = std::int64_t(m_position) - (reach - 1);
    auto offset = std::uint64_t((m_position - std::floor(m_position)) * 0x1p32);
    const auto stride = std::uint64_t(step * 0x1p32);
    for (int frame = 0; frame < frames; ++frame, offset += stride) {
        const auto index = std::size_t((first + std::int64_t(offset >> 32)) & (ringFrames - 1));
        const std::uint64_t phase = (offset & 0xffffffff) * phases;
        const float* below = kernel.weights[phase >> 32];
        const float* above = kernel.weights[(phase >> 32) + 1];
        const float between = float(std::uint32_t(phase)) * 0x1p-32f;
        Four left = {};
        Four right = {};
#pragma GCC unroll 6
        for (int tap = 0; tap < taps; tap += 4) {
            const Four weights = load(below + tap) + (load(above + tap) - load(below + tap)) * between;
            left += weights * load(m_ring[0].data() + index + tap);
            right += weights * load(m_ring[1].data() + index + tap);
        }
        samples[2 * frame] = (left[0] + left[2]) + (left[1] + left[3]);
        samples[2 * frame + 1] = (right[0] + right[2]) + (right[1] + right[3]);
    }
    m_position += frames * step;
    return frames;
}

bool InputLane::read(std::span<float> samples, HostTime time)
{
    const int frames = int(samples.size() / 2);
    m_readUntil = time + ticksOf(samples.size() / 2);
    if (m_written == 0)
        return false;
    const bool wasFlowing = m_isFlowing && m_fadeIn >= 1;
    const int silent = align(time, frames);
    const double step = 1 - std::clamp(m_lead * correctionPerSecond, -largestCorrection, largestCorrection);

    const bool hasTail = m_tail[0] != 0 || m_tail[1] != 0;
    if (!hasTail && double(m_lastSounding + taps) < m_position) {
        m_position = std::min(m_position + (frames - silent) * step, double(m_written));
        m_isFlowing = m_isFlowing && m_position < double(m_written);
        return false;
    }

    std::ranges::fill(samples, 0.f);
    const int end = silent + resample(samples.subspan(2 * std::size_t(silent)), step);
    const bool isContinuous = wasFlowing && m_fadeIn >= 1;
    for (int frame = silent; frame < end && m_fadeIn < 1; ++frame) {
        m_fadeIn = std::min(m_fadeIn + 1 / fadeFrames, 1.f);
        samples[2 * frame] *= m_fadeIn;
        samples[2 * frame + 1] *= m_fadeIn;
    }
    // Where the sound breaks off, its last value dies away instead of dropping with a click.
    const auto decayFrom = [&](int start) {
        for (int i = 2 * start; i < 2 * frames; ++i)
            samples[i] += m_tail[i % 2] *= tailDecay;
    };
    if (!isContinuous)
        decayFrom(0);
    if (end > silent)
        std::copy_n(&samples[2 * (end - 1)], 2, m_tail);
    if (end < frames) {
        if (isContinuous || end > silent)
            decayFrom(end);
        m_isFlowing = false;
    }
    for (float& value : m_tail)
        value = std::abs(value) < 1e-7f ? 0 : value;
    return true;
}

} // namespace vellmore
