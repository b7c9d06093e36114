// What a track's sound goes through before the mix: noise reduction, then the voice effect, then the plug-ins.
// process() runs on the track's capture thread, the rest on the main thread.
#pragma once

#include "base/AudioBlock.h"
#include "model/AudioSettings.h"

#include <mutex>

namespace vellmore {

class NoiseReducer;
class Plugin;
class Voice;

class VoiceEffects {
public:
    // A track whose sound is made mono before it comes here has one channel: the costly stages then work on one side.
    explicit VoiceEffects(int channels = 2);
    ~VoiceEffects();

    void setPreset(VoicePreset preset);
    void setDenoise(double percent);
    void setPlugins(std::vector<std::shared_ptr<Plugin>> chain);

    // In place.
    void process(AudioBlock& block);

private:
    // Stages are built and destroyed outside the lock, so that the sound only ever waits for a swap.
    const int m_channels;
    std::mutex m_mutex;
    std::unique_ptr<NoiseReducer> m_noiseReducer;
    VoicePreset m_preset = VoicePreset::normal;
    std::unique_ptr<Voice> m_voice;
    std::vector<std::shared_ptr<Plugin>> m_plugins;
};

} // namespace vellmore
