// Three threads meet here: the loop thread keeps the links right, the real-time thread copies into
// a ring of blocks, and the tap's own thread hands those blocks on.
#include "platform/devices/AudioTap.h"

#include "base/SerialQueue.h"
#include "platform/devices/AudioFormat.h"
#include "platform/threads/ThreadPriority.h"

#include <semaphore.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace vellmore::pipewire {
namespace {

constexpr size_t ringBlocks = 128;
constexpr double retryDelay = 1;

bool isJackClient(const Node& node)
{
    return node.property("client.api") == "jack";
}

/// Nothing for the channels that a stereo mix leaves out.
std::optional<TapRoute> routeAs(const Graph& graph, const Port& port, const Port& position)
{
    const std::string& channel = position.channel;
    const auto siblings = std::ranges::count_if(graph.ports,
        [&](const Port& other) { return other.node == position.node && other.isOutput == position.isOutput && other.isAudio; });
    if (siblings == 1 || channel == "MONO" || channel == "FC" || channel == "RC")
        return TapRoute{&port, true, true};
    if (channel == "FL" || channel == "RL" || channel == "SL")
        return TapRoute{&port, true, false};
    if (channel == "FR" || channel == "RR" || channel == "SR")
        return TapRoute{&port, false, true};
    // The numbered channels of an audio interface: its first pair.
    if (position.index < 2)
        return TapRoute{&port, position.index == 0, position.index == 1};
    return std::nullopt;
}

} // namespace

bool isAudioSource(const Node& node)
{
    return node.mediaClass().starts_with("Audio/Source") || node.mediaClass() == "Audio/Duplex";
}

bool isApplicationSound(const Node& node)
{
    return node.mediaClass() == "Stream/Output/Audio" || isJackClient(node);
}

std::vector<TapRoute> tapRoutes(const Graph& graph, const Node& node)
{
    std::vector<TapRoute> routes;
    const auto add = [&](const Port& port, const Port& position) {
        if (const auto route = routeAs(graph, port, position))
            routes.push_back(*route);
    };
    if (!isJackClient(node)) {
        for (const Port& port : graph.ports) {
            if (port.node == node.id && port.isOutput && port.isAudio)
                add(port, port);
        }
        return routes;
    }
    // A JACK workstation has a port for every track and bus. Its mix is what it sends to the speakers.
    for (const Link& link : graph.links) {
        const Port* from = graph.port(link.outputPort);
        const Port* to = graph.port(link.inputPort);
        const Node* destination = to ? graph.node(to->node) : nullptr;
        if (from && from->node == node.id && from->isAudio && destination && destination->mediaClass() == "Audio/Sink")
            add(*from, *to);
    }
    return routes;
}

struct AudioTap::Impl {
    struct Block {
        std::array<float, 2 * blockFrames> samples;
        HostTime time;
    };

    std::string name;
    Callbacks callbacks;

    std::array<Block, ringBlocks> ring;
    std::atomic<size_t> written = 0;
    std::atomic<size_t> delivered = 0;
    std::atomic<uint64_t> overruns = 0;
    std::atomic<bool> isStopping = false;
    uint32_t filled = 0; ///< Frames in the block being written.
    sem_t blockReady;
    std::thread deliverer;

    std::optional<Watch> watch;
    std::optional<Stream> stream;
    double openedAt = 0;
    PortLinks links;
    std::optional<Status> status;

    void reconcile(const Graph& graph);
    void openStream();
    void relink(const Graph& graph, const std::vector<TapRoute>& routes);
    void process(pw_stream* handle);
    void store(const float* samples, uint32_t frames, HostTime endTime);
    void deliver();
};

void AudioTap::Impl::reconcile(const Graph& graph)
{
    Status next;
    next.hasServer = graph.connected;
    next.isRefused = graph.isRefused;
    std::vector<TapRoute> routes;
    for (const Node& node : graph.nodes) {
        if (!callbacks.wants(node))
            continue;
        const std::vector<TapRoute> own = tapRoutes(graph, node);
        if (routes.empty() && !own.empty()) {
            next.description = node.description();
            next.processID = node.processID;
        }
        routes.insert(routes.end(), own.begin(), own.end());
    }

    if (stream && stream->hasEnded()) {
        links.clear();
        stream.reset();
    }
    // The stream is made ahead of need, so that an application's first sound is not missed.
    if (!stream && graph.connected)
        openStream();
    relink(graph, routes);

    next.isAttached = !links.empty();
    // Say nothing during the moment that our own ports take to appear, or the source would look absent.
    if (!routes.empty() && links.empty() && hostSeconds() < openedAt + retryDelay) {
        watch->poke(retryDelay);
    } else if (status != next) {
        status = next;
        callbacks.onStatus(next);
    }
}

void AudioTap::Impl::openStream()
{
    const Properties properties = {{"media.type", "Audio"}, {"media.category", "Capture"}, {"node.name", name},
        {"node.latency", audioLatency}, {"node.autoconnect", "false"}, {"state.restore-props", "false"}};
    stream.emplace(name, properties,
        Stream::Callbacks{.onState =
                              [this](Stream::State state, const std::string&) {
                                  if (state == Stream::State::ended && !isStopping)
                                      watch->poke(retryDelay);
                              },
            .onProcess = [this](pw_stream* handle) { process(handle); }});
    connectStereo(*stream, Stream::Direction::input);
    openedAt = hostSeconds();
}

void AudioTap::Impl::relink(const Graph& graph, const std::vector<TapRoute>& routes)
{
    WantedLinks wanted;
    for (const Port& input : graph.ports) {
        if (!stream || input.node != stream->nodeID() || input.isOutput || !input.isAudio)
            continue;
        for (const TapRoute& route : routes) {
            if (input.channel == "FL" ? route.left : route.right)
                wanted[{route.port->serial, input.serial}] = {route.port, &input};
        }
    }
    reconcileLinks(links, std::move(wanted), [&] { watch->poke(retryDelay); });
}

void AudioTap::Impl::process(pw_stream* handle)
{
    pw_buffer* buffer = pw_stream_dequeue_buffer(handle);
    if (!buffer)
        return;
    if (const spa_data& data = buffer->buffer->datas[0]; data.data) {
        const uint32_t offset = std::min(data.chunk->offset, data.maxsize);
        const uint32_t bytes = std::min(data.chunk->size, data.maxsize - offset);
        pw_time cycle{};
        pw_stream_get_time_n(handle, &cycle, sizeof cycle);
        store(SPA_PTROFF(data.data, offset, const float), bytes / bytesPerFrame, cycle.now);
    }
    pw_stream_queue_buffer(handle, buffer);
}

void AudioTap::Impl::store(const float* samples, uint32_t frames, HostTime endTime)
{
    for (uint32_t done = 0; done < frames;) {
        const size_t index = written.load(std::memory_order_relaxed);
        Block& block = ring[index % ringBlocks];
        const uint32_t count = std::min(frames - done, blockFrames - filled);
        std::copy_n(samples + 2 * done, 2 * count, block.samples.data() + 2 * filled);
        done += count;
        filled += count;
        if (filled < blockFrames)
            return;
        filled = 0;
        block.time = endTime - (frames - done + blockFrames) * hostTicksPerSecond / AudioBlock::sampleRate;
        if (index + 1 - delivered.load(std::memory_order_acquire) < ringBlocks) {
            written.store(index + 1, std::memory_order_release);
            sem_post(&blockReady);
        } else {
            overruns.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

void AudioTap::Impl::deliver()
{
    nameThisThread("korvi.audio");
    threads::raiseToRealTime(); // a block that comes late misses the bus
    while (!isStopping) {
        const size_t index = delivered.load(std::memory_order_relaxed);
        if (index == written.load(std::memory_order_acquire)) {
            sem_wait(&blockReady);
            continue;
        }
        const Block& block = ring[index % ringBlocks];
        const auto sound = AudioBlock::make(blockFrames, block.time);
        std::ranges::copy(block.samples, sound->samples().begin());
        delivered.store(index + 1, std::memory_order_release);
        callbacks.onBlock(sound);
    }
}

AudioTap::AudioTap(std::string name, Callbacks callbacks)
    : m_impl(std::make_unique<Impl>())
{
    Impl* impl = m_impl.get();
    impl->name = std::move(name);
    impl->callbacks = std::move(callbacks);
    sem_init(&impl->blockReady, 0, 0);
    impl->deliverer = std::thread([impl] { impl->deliver(); });
    const std::scoped_lock lock(Connection::shared());
    impl->watch.emplace([impl](const Graph& graph) { impl->reconcile(graph); });
}

AudioTap::~AudioTap()
{
    {
        const std::scoped_lock lock(Connection::shared());
        m_impl->isStopping = true;
        m_impl->watch.reset();
        m_impl->links.clear();
        m_impl->stream.reset();
    }
    sem_post(&m_impl->blockReady);
    m_impl->deliverer.join();
    sem_destroy(&m_impl->blockReady);
}

void AudioTap::refresh()
{
    const std::scoped_lock lock(Connection::shared());
    m_impl->status.reset();
    m_impl->watch->poke();
}

uint64_t AudioTap::overruns() const
{
    return m_impl->overruns;
}

} // namespace vellmore::pipewire
