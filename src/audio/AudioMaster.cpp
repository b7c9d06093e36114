#include "audio/AudioMaster.h"

#include "audio/Dsp.h"
#include "audio/Levels.h"

#include <ebur128.h>

namespace vellmore {
namespace {

constexpr float releaseSeconds = 0.12f;
constexpr std::int64_t windowMilliseconds = 3000;
constexpr double staleSeconds = 1;
constexpr double silenceLUFS = -100.691; // a mean power of 1e-10

struct MeterDeleter {
    void operator()(ebur128_state* meter) const { ebur128_destroy(&meter); }
};

} // namespace

struct AudioMaster::Stage {
    std::function<double()> now;
    std::mutex mutex;
    dsp::Limiter limiter;
    float lowestGain = 1;
    std::unique_ptr<ebur128_state, MeterDeleter> meter{
        ebur128_init(AudioBlock::channels, AudioBlock::sampleRate, EBUR128_MODE_S)};
    std::int64_t framesMeasured = 0;
    double processedAt = 0;
};

AudioMaster::AudioMaster(std::function<double()> now)
    : m_stage(std::make_unique<Stage>())
{
    m_stage->now = std::move(now);
    m_stage->limiter.configure(gainOf(ceilingDB), releaseSeconds);
}

AudioMaster::~AudioMaster() = default;

void AudioMaster::process(AudioBlock& block)
{
    Stage& stage = *m_stage;
    float* samples = block.samples().data();
    for (float& sample : block.samples())
        sample = std::isfinite(sample) ? sample : 0;
    const std::scoped_lock lock(stage.mutex);
    stage.lowestGain = std::min(stage.lowestGain, stage.limiter.process(samples, samples + 1, block.frames(), 2));
    ebur128_add_frames_float(stage.meter.get(), samples, std::size_t(block.frames()));
    stage.framesMeasured += block.frames();
    stage.processedAt = stage.now();
}

std::optional<double> AudioMaster::shortTermLUFS() const
{
    Stage& stage = *m_stage;
    const std::scoped_lock lock(stage.mutex);
    const std::int64_t window = std::min(stage.framesMeasured * 1000 / AudioBlock::sampleRate, windowMilliseconds);
    double loudness = silenceLUFS;
    if (window > 0 && stage.now() - stage.processedAt < staleSeconds)
        ebur128_loudness_window(stage.meter.get(), static_cast<unsigned long>(window), &loudness);
    return loudness > silenceLUFS ? std::optional(loudness) : std::nullopt;
}

float AudioMaster::takeLimiting()
{
    const std::scoped_lock lock(m_stage->mutex);
    return 20 * std::log10(1 / std::max(std::exchange(m_stage->lowestGain, 1), 1e-6f));
}

} // namespace vellmore
