#include "audio/NoiseReducer.h"

#include "base/AudioBlock.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace vellmore {
namespace {

constexpr double deepestReductionDB = 40;
// The library works in 16 bits; this leaves 6 dB above full scale.
constexpr float fullScale = 16384;

} // namespace

NoiseReducer::NoiseReducer(int channels)
    : m_channelCount(std::clamp(channels, 1, 2))
{
    for (Channel& channel : std::span(m_channels, std::size_t(m_channelCount)))
        channel.state = {speex_preprocess_state_init(frameSize, AudioBlock::sampleRate), speex_preprocess_state_destroy};
}

void NoiseReducer::setAmount(double percent)
{
    auto reduction = spx_int32_t(-std::lround(std::clamp(percent, 0.0, 100.0) / 100 * deepestReductionDB));
    for (Channel& channel : std::span(m_channels, std::size_t(m_channelCount)))
        speex_preprocess_ctl(channel.state.get(), SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &reduction);
}

void NoiseReducer::process(float* left, float* right, int frames)
{
    const auto exchange = [this](float& sample, Channel& channel) {
        const auto entering = std::int16_t(std::lrint(std::clamp(sample * fullScale, -32767.f, 32767.f)));
        sample = std::exchange(channel.frame[m_filled], entering) / fullScale;
    };
    const bool isMono = m_channelCount == 1;
    for (int i = 0; i < frames; ++i) {
        exchange(left[i], m_channels[0]);
        if (isMono)
            right[i] = left[i];
        else
            exchange(right[i], m_channels[1]);
        if (++m_filled < frameSize)
            continue;
        m_filled = 0;
        for (Channel& channel : std::span(m_channels, std::size_t(m_channelCount)))
            speex_preprocess_run(channel.state.get(), channel.frame.data());
    }
}

} // namespace vellmore
