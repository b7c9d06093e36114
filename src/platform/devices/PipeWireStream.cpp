// Ties streams and links to the life of their owner and of the connection. Under the loop lock.
#include "platform/devices/PipeWireStream.h"

#include "base/SerialQueue.h"
#include "platform/threads/ThreadPriority.h"

#include <pipewire/pipewire.h>

#include <mutex>

namespace vellmore::pipewire {

struct Stream::Listener {
    spa_hook hook{};
};

Stream::Stream(const std::string& name, const Properties& properties, Callbacks callbacks)
    : m_callbacks(std::move(callbacks))
    , m_listener(std::make_unique<Listener>())
{
    static const pw_stream_events streamEvents = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char* error) {
            static_cast<Stream*>(self)->report(state == PW_STREAM_STATE_CONNECTING ? State::connecting
                    : state == PW_STREAM_STATE_PAUSED                              ? State::paused
                    : state == PW_STREAM_STATE_STREAMING                           ? State::streaming
                                                                                   : State::ended,
                error);
        };
        events.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
            auto* self = static_cast<Stream*>(data);
            if (id == SPA_PARAM_Format && param && self->m_callbacks.onFormat)
                self->m_callbacks.onFormat(self->m_stream, *param);
        };
        events.process = [](void* data) {
            auto* self = static_cast<Stream*>(data);
            if (self->m_isRealTime.load(std::memory_order_relaxed)) {
                // PipeWire's data thread carries the sound between the devices, the mixer and the virtual microphone: a
                // cycle that it misses is a gap that every reader hears. Raised on its first cycle, once.
                thread_local const bool raised = [] {
                    nameThisThread("korvi.sound");
                    threads::raisePriority(threads::Started::ordinary);
                    return true;
                }();
                (void)raised;
            }
            if (self->m_callbacks.onProcess)
                self->m_callbacks.onProcess(self->m_stream);
        };
        return events;
    }();

    Connection& connection = Connection::shared();
    const std::scoped_lock lock(connection);
    if (connection.core()) {
        pw_properties* owned = pw_properties_new(nullptr, nullptr);
        for (const auto& [key, value] : properties)
            pw_properties_set(owned, key.c_str(), value.c_str());
        m_stream = pw_stream_new(connection.core(), name.c_str(), owned);
    }
    m_hasEnded = !m_stream;
    if (m_stream)
        pw_stream_add_listener(m_stream, &m_listener->hook, &streamEvents, this);
    connection.add(*this);
}

Stream::~Stream()
{
    Connection& connection = Connection::shared();
    const std::scoped_lock lock(connection);
    connection.remove(*this);
    m_hasEnded = true;
    release();
}

bool Stream::connect(Direction direction, uint32_t flags, std::span<const spa_pod*> formats)
{
    const std::scoped_lock lock(Connection::shared());
    if (m_hasEnded)
        return false;
    m_isRealTime = (flags & PW_STREAM_FLAG_RT_PROCESS) != 0;
    const int result = pw_stream_connect(m_stream, direction == Direction::input ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT,
        PW_ID_ANY, static_cast<pw_stream_flags>(flags), formats.data(), static_cast<uint32_t>(formats.size()));
    m_hasEnded = m_hasEnded || result < 0;
    return !m_hasEnded;
}

uint32_t Stream::nodeID() const
{
    return m_stream ? pw_stream_get_node_id(m_stream) : PW_ID_ANY;
}

void Stream::connectionLost()
{
    report(State::ended, nullptr);
    release();
}

// The listener stays until the end: the real-time thread calls through it until the node is gone.
void Stream::release()
{
    if (m_stream)
        pw_stream_destroy(m_stream);
    m_stream = nullptr;
}

void Stream::report(State state, const char* error)
{
    if (m_hasEnded)
        return;
    m_hasEnded = state == State::ended;
    if (m_callbacks.onState)
        m_callbacks.onState(state, error ? error : "");
}

struct PortLink::Listener {
    spa_hook hook{};
};

PortLink::PortLink(const Port& output, const Port& input)
    : m_listener(std::make_unique<Listener>())
{
    static const pw_proxy_events proxyEvents = [] {
        pw_proxy_events events{};
        events.removed = [](void* self) { static_cast<PortLink*>(self)->m_hasEnded = true; };
        events.error = [](void* self, int, int, const char*) { static_cast<PortLink*>(self)->m_hasEnded = true; };
        return events;
    }();
    const std::string ids[] = {
        std::to_string(output.node), std::to_string(output.id), std::to_string(input.node), std::to_string(input.id)};
    const spa_dict_item items[] = {{PW_KEY_LINK_OUTPUT_NODE, ids[0].c_str()}, {PW_KEY_LINK_OUTPUT_PORT, ids[1].c_str()},
        {PW_KEY_LINK_INPUT_NODE, ids[2].c_str()}, {PW_KEY_LINK_INPUT_PORT, ids[3].c_str()}};
    const spa_dict properties{0, std::size(items), items};

    Connection& connection = Connection::shared();
    const std::scoped_lock lock(connection);
    if (connection.core()) {
        m_proxy = static_cast<pw_proxy*>(
            pw_core_create_object(connection.core(), "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &properties, 0));
    }
    m_hasEnded = !m_proxy;
    if (m_proxy)
        pw_proxy_add_listener(m_proxy, &m_listener->hook, &proxyEvents, this);
    connection.add(*this);
}

PortLink::~PortLink()
{
    Connection& connection = Connection::shared();
    const std::scoped_lock lock(connection);
    connection.remove(*this);
    connectionLost();
}

void PortLink::connectionLost()
{
    m_hasEnded = true;
    if (!m_proxy)
        return;
    spa_hook_remove(&m_listener->hook);
    pw_proxy_destroy(m_proxy);
    m_proxy = nullptr;
}

void reconcileLinks(PortLinks& links, WantedLinks wanted, const std::function<void()>& retryLater)
{
    std::erase_if(links, [&](const auto& link) {
        if (!link.second.hasEnded())
            return !wanted.contains(link.first);
        wanted.erase(link.first);
        retryLater();
        return true;
    });
    for (const auto& [key, ports] : wanted)
        links.try_emplace(key, *ports.first, *ports.second);
}

} // namespace vellmore::pipewire
