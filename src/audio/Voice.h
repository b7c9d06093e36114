// The sound of each voice preset. One thread at a time.
#pragma once

#include "model/AudioSettings.h"

namespace vellmore {

class Voice {
public:
    // With one channel, the sound must come in with both sides alike: the pitch is changed on the left and copied.
    Voice(VoicePreset preset, int channels = 2);

    // In place, at most Plugin::maximumFrames frames.
    void process(float* left, float* right, int frames);

private:
    std::vector<std::function<void(float* left, float* right, int frames)>> m_stages;
};

} // namespace vellmore
