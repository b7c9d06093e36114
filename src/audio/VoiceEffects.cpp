#include "audio/VoiceEffects.h"

#include "audio/Dsp.h"
#include "audio/NoiseReducer.h"
#include "audio/Voice.h"
#include "platform/plugins/Plugin.h"

namespace vellmore {

VoiceEffects::VoiceEffects(int channels)
    : m_channels(channels)
{
}

VoiceEffects::~VoiceEffects() = default;

void VoiceEffects::setPreset(VoicePreset preset)
{
    if (std::exchange(m_preset, preset) == preset)
        return;
    std::unique_ptr<Voice> voice = preset == VoicePreset::normal ? nullptr : std::make_unique<Voice>(preset, m_channels);
    const std::scoped_lock lock(m_mutex);
    m_voice.swap(voice);
}

void VoiceEffects::setDenoise(double percent)
{
    const bool isWanted = percent > 0;
    const bool isSwitched = isWanted != (m_noiseReducer != nullptr);
    std::unique_ptr<NoiseReducer> other = isSwitched && isWanted ? std::make_unique<NoiseReducer>(m_channels) : nullptr;
    const std::scoped_lock lock(m_mutex);
    if (isSwitched)
        m_noiseReducer.swap(other);
    if (m_noiseReducer)
        m_noiseReducer->setAmount(percent);
}

void VoiceEffects::setPlugins(std::vector<std::shared_ptr<Plugin>> chain)
{
    const std::scoped_lock lock(m_mutex);
    m_plugins.swap(chain);
}

void VoiceEffects::process(AudioBlock& block)
{
    const std::scoped_lock lock(m_mutex);
    if (!m_noiseReducer && !m_voice && m_plugins.empty())
        return;
    const dsp::FlushDenormals flush;
    float left[Plugin::maximumFrames];
    float right[Plugin::maximumFrames];
    for (int done = 0; done < block.frames(); done += Plugin::maximumFrames) {
        const int frames = std::min(block.frames() - done, Plugin::maximumFrames);
        float* samples = block.samples().data() + 2 * done;
        for (int i = 0; i < frames; ++i) {
            left[i] = samples[2 * i];
            right[i] = samples[2 * i + 1];
        }
        if (m_noiseReducer)
            m_noiseReducer->process(left, right, frames);
        if (m_voice)
            m_voice->process(left, right, frames);
        for (const std::shared_ptr<Plugin>& plugin : m_plugins) {
            if (plugin->isBypassed())
                continue;
            plugin->process(left, right, frames);
            // One plug-in gone wild must not poison the filters of the next.
            std::transform(left, left + frames, left, dsp::sane);
            std::transform(right, right + frames, right, dsp::sane);
        }
        for (int i = 0; i < frames; ++i) {
            samples[2 * i] = left[i];
            samples[2 * i + 1] = right[i];
        }
    }
}

} // namespace vellmore
