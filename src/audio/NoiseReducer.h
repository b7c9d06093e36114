// Learns the steady noise around a voice and takes it out. It delays the sound by 20 ms. One thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

struct SpeexPreprocessState_;

namespace vellmore {

class NoiseReducer {
public:
    // With one channel, only the left side is cleaned and the right gets a copy of it.
    explicit NoiseReducer(int channels = 2);

    // From 0, which changes nothing, to 100.
    void setAmount(double percent);
    void process(float* left, float* right, int frames);

private:
    static constexpr int frameSize = 480;

    struct Channel {
        std::unique_ptr<SpeexPreprocessState_, void (*)(SpeexPreprocessState_*)> state{nullptr, nullptr};
        std::array<std::int16_t, frameSize> frame = {}; // cleaned sound leaves it as new sound enters
    };

    Channel m_channels[2];
    int m_channelCount = 2;
    int m_filled = 0;
};

} // namespace vellmore
