// The one sample format that our sound streams ask of PipeWire, which converts to and from it.
#pragma once

#include "base/AudioBlock.h"
#include "platform/devices/PipeWireStream.h"

#include <pipewire/stream.h>
#include <spa/param/audio/format-utils.h>

namespace vellmore::pipewire {

/// About 10 ms: short enough to hear oneself in the headphones.
inline constexpr const char* audioLatency = "512/48000";
inline constexpr uint32_t bytesPerFrame = AudioBlock::channels * sizeof(float);

/// Connects `stream` as 48 kHz interleaved float stereo, processed on the real-time thread.
inline bool connectStereo(Stream& stream, Stream::Direction direction, uint32_t extraFlags = 0)
{
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = AudioBlock::sampleRate;
    info.channels = AudioBlock::channels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    uint8_t storage[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage, sizeof storage);
    const spa_pod* formats[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    return stream.connect(direction, PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS | extraFlags, formats);
}

} // namespace vellmore::pipewire
