#include "platform/desktop/SystemSound.h"

#include "base/SerialQueue.h"
#include "platform/devices/PipeWireStream.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <array>
#include <cmath>
#include <numbers>
#include <semaphore>
#include <vector>

namespace vellmore::desktop {
namespace {

constexpr int sampleRate = 48000;
constexpr double attackSeconds = 0.004;
/// After this many time constants a partial is 60 dB down.
constexpr double audibleDecays = 7;
/// Silence after the sound, so that the device has played all of it when the stream goes.
constexpr double trailingSeconds = 0.2;
/// An output that takes nothing must not hold the next sounds for ever.
constexpr std::chrono::seconds longestWait{3};
constexpr std::size_t mostWaitingSounds = 2;

/// A struck sine that dies away.
struct Partial {
    double hertz;
    double amplitude;
    double decaySeconds;
};

std::vector<Partial> partialsOf(SystemSound sound)
{
    switch (sound) {
    case SystemSound::basso: // The overtones carry it on small speakers.
        return {{147, 0.2, 0.08}, {294, 0.14, 0.06}, {441, 0.08, 0.045}, {588, 0.04, 0.03}};
    case SystemSound::glass: return {{1319, 0.16, 0.13}, {1976, 0.1, 0.1}, {3640, 0.04, 0.05}};
    case SystemSound::beep: return {{740, 0.25, 0.03}};
    }
    return {};
}

std::vector<float> synthesise(SystemSound sound)
{
    std::vector<float> samples;
    for (const Partial& partial : partialsOf(sound)) {
        samples.resize(std::max(samples.size(), std::size_t(partial.decaySeconds * audibleDecays * sampleRate)));
        for (std::size_t index = 0; index < samples.size(); ++index) {
            const double time = double(index) / sampleRate;
            const double envelope = std::min(time / attackSeconds, 1.0) * std::exp(-time / partial.decaySeconds);
            samples[index] += float(partial.amplitude * envelope * std::sin(2 * std::numbers::pi * partial.hertz * time));
        }
    }
    samples.resize(samples.size() + std::size_t(trailingSeconds * sampleRate));
    return samples;
}

void feed(pw_stream* stream, std::span<const float>& remaining)
{
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
    if (!buffer)
        return;
    const spa_data& data = buffer->buffer->datas[0];
    const std::size_t room = data.data ? data.maxsize / sizeof(float) : 0;
    const std::size_t count = std::min({remaining.size(), room, buffer->requested ? std::size_t(buffer->requested) : room});
    std::copy_n(remaining.begin(), count, static_cast<float*>(data.data));
    remaining = remaining.subspan(count);
    *data.chunk = {.offset = 0, .size = uint32_t(count * sizeof(float)), .stride = sizeof(float), .flags = 0};
    pw_stream_queue_buffer(stream, buffer);
}

void playToTheEnd(std::span<const float> remaining)
{
    using pipewire::Stream;
    std::counting_semaphore<> finished(0);
    Stream stream("Vellmore Live", {{"media.type", "Audio"}, {"media.category", "Playback"}, {"media.role", "Notification"}},
        {.onState =
                [&](Stream::State state, const std::string&) {
                    if (state == Stream::State::ended)
                        finished.release();
                },
            .onProcess =
                [&](pw_stream* handle) {
                    feed(handle, remaining);
                    if (remaining.empty())
                        finished.release();
                }});

    std::array<uint8_t, 1024> storage{};
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage.data(), storage.size());
    spa_audio_info_raw format{
        .format = SPA_AUDIO_FORMAT_F32, .flags = 0, .rate = sampleRate, .channels = 1, .position = {SPA_AUDIO_CHANNEL_MONO}};
    std::array<const spa_pod*, 1> formats{spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    if (stream.connect(Stream::Direction::output, PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS, formats))
        (void)finished.try_acquire_for(longestWait);
}

} // namespace

void playSound(SystemSound sound)
{
    static SerialQueue queue("korvi.sounds");
    (void)queue.tryPost(mostWaitingSounds, [sound] { playToTheEnd(synthesise(sound)); });
}

} // namespace vellmore::desktop
