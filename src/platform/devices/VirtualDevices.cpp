// The loop thread keeps the feed's links right; the real-time thread only asks the owner to fill a buffer.
#include "platform/devices/VirtualDevices.h"

#include "platform/devices/AudioFormat.h"

#include <pipewire/pipewire.h>

#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace vellmore::pipewire {
namespace {

constexpr double retryDelay = 1;
/// What one cycle may ask for when the server does not say.
constexpr uint32_t defaultFrames = 512;

} // namespace

bool createLingeringNode(const Properties& properties)
{
    Connection& connection = Connection::shared();
    const std::scoped_lock lock(connection);
    if (!connection.core())
        return false;
    pw_properties* owned = pw_properties_new(PW_KEY_OBJECT_LINGER, "true", nullptr);
    for (const auto& [key, value] : properties)
        pw_properties_set(owned, key.c_str(), value.c_str());
    auto* proxy = static_cast<pw_proxy*>(
        pw_core_create_object(connection.core(), "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &owned->dict, 0));
    pw_properties_free(owned);
    // A lingering node stays when its proxy goes.
    if (proxy)
        pw_proxy_destroy(proxy);
    return proxy != nullptr;
}

bool destroyNode(uint32_t id)
{
    Connection& connection = Connection::shared();
    const std::scoped_lock lock(connection);
    if (!connection.core())
        return false;
    auto* registry = pw_core_get_registry(connection.core(), PW_VERSION_REGISTRY, 0);
    if (!registry)
        return false;
    pw_registry_destroy(registry, id);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    return true;
}

bool isReadByOthers(const Graph& graph, const Node& node)
{
    const int self = getpid();
    for (const Link& link : graph.links) {
        const Port* from = graph.port(link.outputPort);
        const Port* to = graph.port(link.inputPort);
        if (!from || !to || from->node != node.id)
            continue;
        const Node* reader = graph.node(to->node);
        if (reader && reader->processID != self)
            return true;
    }
    return false;
}

struct NodeFeed::Impl {

    std::string name;
    std::string target;
    Fill fill;

    std::optional<Watch> watch;
    std::optional<Stream> stream;
    PortLinks links;

    void open();
    void reconcile(const Graph& graph);
    void relink(const Graph& graph);
    void process(pw_stream* handle);
};

void NodeFeed::Impl::open()
{
    links.clear();
    const Properties properties = {{"media.type", "Audio"}, {"media.category", "Playback"}, {"node.name", name},
        {"node.latency", audioLatency}, {"node.autoconnect", "false"}, {"node.dont-reconnect", "true"},
        {"state.restore-props", "false"}};
    stream.emplace(name, properties,
        Stream::Callbacks{.onState =
                              [this](Stream::State state, const std::string&) {
                                  if (state == Stream::State::ended && watch)
                                      watch->poke(retryDelay);
                              },
            .onProcess = [this](pw_stream* handle) { process(handle); }});
    connectStereo(*stream, Stream::Direction::output);
}

void NodeFeed::Impl::reconcile(const Graph& graph)
{
    if (!graph.connected)
        return;
    if (!stream || stream->hasEnded())
        open();
    relink(graph);
}

void NodeFeed::Impl::relink(const Graph& graph)
{
    WantedLinks wanted;
    const Node* node = graph.nodeNamed(target);
    for (const Port& output : graph.ports) {
        if (!node || output.node != stream->nodeID() || !output.isOutput || !output.isAudio)
            continue;
        for (const Port& input : graph.ports) {
            if (input.node == node->id && !input.isOutput && input.isAudio && input.channel == output.channel)
                wanted[{output.serial, input.serial}] = {&output, &input};
        }
    }
    reconcileLinks(links, std::move(wanted), [&] { watch->poke(retryDelay); });
}

void NodeFeed::Impl::process(pw_stream* handle)
{
    pw_buffer* buffer = pw_stream_dequeue_buffer(handle);
    if (!buffer)
        return;
    if (const spa_data& data = buffer->buffer->datas[0]; data.data) {
        const uint32_t room = data.maxsize / bytesPerFrame;
        const uint32_t frames = std::min<uint32_t>(buffer->requested > 0 ? buffer->requested : defaultFrames, room);
        fill(std::span(static_cast<float*>(data.data), std::size_t(frames) * AudioBlock::channels));
        *data.chunk = {0, frames * bytesPerFrame, bytesPerFrame, 0};
    }
    pw_stream_queue_buffer(handle, buffer);
}

NodeFeed::NodeFeed(std::string name, std::string target, Fill fill)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->name = std::move(name);
    m_impl->target = std::move(target);
    m_impl->fill = std::move(fill);
    const std::scoped_lock lock(Connection::shared());
    if (Connection::shared().core())
        m_impl->open();
    m_impl->watch.emplace([impl = m_impl.get()](const Graph& graph) { impl->reconcile(graph); });
}

NodeFeed::~NodeFeed()
{
    const std::scoped_lock lock(Connection::shared());
    m_impl->links.clear();
    m_impl->stream.reset();
    m_impl->watch.reset();
}

bool NodeFeed::isOpen() const
{
    const std::scoped_lock lock(Connection::shared());
    return m_impl->stream && !m_impl->stream->hasEnded();
}

} // namespace vellmore::pipewire
