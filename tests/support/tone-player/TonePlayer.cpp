// A steady sine on the desktop's PipeWire server, for tests: a stereo playback stream that the session manager links
// where its properties say, for as long as it runs.
//
//     tone-player FREQUENCY AMPLITUDE [key=value]...
//
// It fills its buffers on PipeWire's real-time data thread, as the server's own players do. A PulseAudio client would
// first link a stream to probe the formats and tear it down at once, which PipeWire 0.3.65's mixer in a loopback that has
// just started could read after it was gone.
#include "support/PipeWireProgram.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int rate = 48000;
constexpr int channels = 2;

struct Player : vellmore::test::program::Program {
    double frequency = 0;
    double amplitude = 0;
    std::uint64_t frame = 0;

    void fill(pw_buffer& buffer)
    {
        spa_data& out = buffer.buffer->datas[0];
        if (!out.data)
            return;
        const std::uint32_t room = out.maxsize / (channels * sizeof(float));
        const std::uint32_t frames = buffer.requested > 0 ? std::min<std::uint32_t>(buffer.requested, room) : room;
        auto* samples = static_cast<float*>(out.data);
        for (std::uint32_t i = 0; i < frames; ++i, ++frame) {
            // The phase from the frame's index alone, so that it never drifts however long the tone lasts.
            const double cycles = std::fmod(double(frame) * frequency / rate, 1.0);
            const auto sample = float(amplitude * std::sin(2 * M_PI * cycles));
            for (int channel = 0; channel < channels; ++channel)
                samples[i * channels + channel] = sample;
        }
        out.chunk->offset = 0;
        out.chunk->stride = channels * sizeof(float);
        out.chunk->size = frames * channels * sizeof(float);
    }
};

const pw_stream_events streamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = vellmore::test::program::fillNextBuffer<Player>;
    return events;
}();

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tone-player FREQUENCY AMPLITUDE [key=value]...\n");
        return 2;
    }
    Player player;
    player.frequency = std::atof(argv[1]);
    player.amplitude = std::atof(argv[2]);

    pw_init(&argc, &argv);
    player.loop = vellmore::test::program::newLoopThatEndsOnSignals();
    pw_loop* loop = pw_main_loop_get_loop(player.loop);
    // The real-time configuration, so that the data thread keeps up beside spinning programs.
    pw_context* context = pw_context_new(loop, pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (!core) {
        std::fprintf(stderr, "tone-player: no PipeWire server\n");
        return 1;
    }

    pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
        PW_KEY_MEDIA_ROLE, "Music", PW_KEY_NODE_LATENCY, "1024/48000", nullptr);
    vellmore::test::program::setProperties(properties, argc, argv, 3);
    player.stream = pw_stream_new(core, "tone-player", properties);
    spa_hook listener{};
    pw_stream_add_listener(player.stream, &listener, &streamEvents, &player);

    std::uint8_t room[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(room, sizeof(room));
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = rate;
    info.channels = channels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* format = spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info);
    const int failed = pw_stream_connect(player.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS),
        &format, 1);
    if (!failed)
        pw_main_loop_run(player.loop);
    else
        std::fprintf(stderr, "tone-player: %s\n", std::strerror(-failed));

    pw_stream_destroy(player.stream);
    pw_core_disconnect(core);
    pw_context_destroy(context);
    pw_main_loop_destroy(player.loop);
    pw_deinit();
    return failed ? 1 : 0;
}
