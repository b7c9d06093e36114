// The writer fills a ring; PipeWire's real-time thread empties it, with no lock and no allocation.
#include "platform/devices/AudioPlayback.h"

#include "platform/devices/AudioFormat.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace vellmore::pipewire {
namespace {

constexpr int sampleRate = AudioBlock::sampleRate;
constexpr size_t ringFrames = 1 << 15;
/// Beyond this much more than the target, catching up gently would take too long: skip.
constexpr size_t excessFrames = sampleRate / 10;
/// How far the average level may stray from its target before the pace is corrected.
constexpr double levelTolerance = 128;
constexpr double retryDelay = 1;

} // namespace

struct AudioPlayback::Impl {
    Options options;
    std::array<float, ringFrames> ring[2] = {};
    std::atomic<size_t> written = 0;
    std::atomic<size_t> played = 0;

    // Real-time thread.
    bool isPrimed = false;
    double averageLevel = 0;

    std::optional<Watch> watch;
    std::optional<Stream> stream;

    void reconcile(const Graph& graph);
    void process(pw_stream* handle);
    size_t framesToTake(size_t frames);
    void fill(float* output, size_t frames);
};

void AudioPlayback::Impl::reconcile(const Graph& graph)
{
    if (!graph.connected || (stream && !stream->hasEnded()))
        return;
    Properties properties = options.properties;
    const bool isOwnNode = properties.contains("media.class");
    properties.insert({{"media.type", "Audio"}, {"node.name", options.name}, {"node.latency", audioLatency}});
    if (!isOwnNode)
        properties.insert({"media.category", "Playback"});
    stream.emplace(options.name, properties,
        Stream::Callbacks{.onState =
                              [this](Stream::State state, const std::string&) {
                                  if (state == Stream::State::ended)
                                      watch->poke(retryDelay);
                              },
            .onProcess = [this](pw_stream* handle) { process(handle); }});
    connectStereo(*stream, Stream::Direction::output, isOwnNode ? 0 : PW_STREAM_FLAG_AUTOCONNECT);
}

void AudioPlayback::Impl::process(pw_stream* handle)
{
    pw_buffer* buffer = pw_stream_dequeue_buffer(handle);
    if (!buffer)
        return;
    if (const spa_data& data = buffer->buffer->datas[0]; data.data) {
        const size_t room = std::min<size_t>(data.maxsize / bytesPerFrame, ringFrames / 4);
        const size_t frames = std::min<size_t>(buffer->requested > 0 ? buffer->requested : 512, room);
        fill(static_cast<float*>(data.data), frames);
        *data.chunk = {0, static_cast<uint32_t>(frames * bytesPerFrame), bytesPerFrame, 0};
    }
    pw_stream_queue_buffer(handle, buffer);
}

/// Zero while the ring is filling; else `frames`, give or take the one that absorbs clock drift.
size_t AudioPlayback::Impl::framesToTake(size_t frames)
{
    const size_t target = frames + static_cast<size_t>(options.cushion * sampleRate);
    const size_t end = written.load(std::memory_order_acquire);
    size_t level = end - played.load(std::memory_order_relaxed);
    if (level > ringFrames - excessFrames) {
        // Nobody has been listening: all of this is old.
        played.store(end, std::memory_order_release);
        level = 0;
    } else if (level > target + excessFrames || (!isPrimed && level >= target)) {
        played.store(end - target, std::memory_order_release);
        averageLevel = static_cast<double>(level = target);
        isPrimed = true;
    }
    isPrimed = isPrimed && level > frames + 1;
    if (!isPrimed)
        return 0;
    averageLevel += (static_cast<double>(level) - averageLevel) * static_cast<double>(frames) / sampleRate;
    const double surplus = averageLevel - static_cast<double>(target);
    return surplus > levelTolerance ? frames + 1 : surplus < -levelTolerance ? frames - 1 : frames;
}

void AudioPlayback::Impl::fill(float* output, size_t frames)
{
    const size_t taken = frames > 1 ? framesToTake(frames) : 0;
    const size_t start = played.load(std::memory_order_relaxed);
    if (taken == 0) {
        std::fill_n(output, 2 * frames, 0.f);
        return;
    }
    for (int channel = 0; channel < 2; ++channel) {
        for (size_t i = 0; i < frames; ++i) {
            const size_t whole = i * taken / frames;
            const float fraction = static_cast<float>(i * taken % frames) / static_cast<float>(frames);
            const float before = ring[channel][(start + whole) % ringFrames];
            const float after = ring[channel][(start + whole + 1) % ringFrames];
            output[2 * i + channel] = before + (after - before) * fraction;
        }
    }
    played.store(start + taken, std::memory_order_release);
}

AudioPlayback::AudioPlayback(Options options)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->options = std::move(options);
    const std::scoped_lock lock(Connection::shared());
    m_impl->watch.emplace([impl = m_impl.get()](const Graph& graph) { impl->reconcile(graph); });
}

AudioPlayback::~AudioPlayback()
{
    const std::scoped_lock lock(Connection::shared());
    m_impl->stream.reset();
    m_impl->watch.reset();
}

void AudioPlayback::write(const AudioBlock& block)
{
    const size_t start = m_impl->written.load(std::memory_order_relaxed);
    const size_t room = ringFrames - (start - m_impl->played.load(std::memory_order_acquire));
    const size_t count = std::min(static_cast<size_t>(block.frames()), room);
    for (size_t i = 0; i < count; ++i) {
        m_impl->ring[0][(start + i) % ringFrames] = block.samples()[2 * i];
        m_impl->ring[1][(start + i) % ringFrames] = block.samples()[2 * i + 1];
    }
    m_impl->written.store(start + count, std::memory_order_release);
}

} // namespace vellmore::pipewire
