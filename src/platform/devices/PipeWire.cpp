// The connection, its mirror of the registry, and the watches. Loop thread, unless the lock is taken.
#include "platform/devices/PipeWire.h"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

namespace vellmore::pipewire {
namespace {

constexpr double reconnectInterval = 0.5;
constexpr std::chrono::seconds firstListingPatience{2};

/// A delay of 0 fires at once; an interval of 0 fires only once.
void arm(pw_loop* loop, spa_source* timer, double delay, double interval = 0)
{
    const auto toTimespec = [](double seconds, long long leastNanoseconds) {
        const auto nanoseconds = std::max(static_cast<long long>(seconds * 1e9), leastNanoseconds);
        return timespec{nanoseconds / SPA_NSEC_PER_SEC, nanoseconds % SPA_NSEC_PER_SEC};
    };
    timespec first = toTimespec(delay, 1);
    timespec then = toTimespec(interval, 0);
    pw_loop_update_timer(loop, timer, &first, &then, false);
}

Properties toProperties(const spa_dict* dictionary)
{
    Properties properties;
    for (uint32_t i = 0; dictionary && i < dictionary->n_items; ++i) {
        if (dictionary->items[i].value)
            properties[dictionary->items[i].key] = dictionary->items[i].value;
    }
    return properties;
}

const std::string& lookUp(const Properties& properties, std::string_view key)
{
    static const std::string none;
    const auto found = properties.find(key);
    return found == properties.end() ? none : found->second;
}

template <typename Number>
Number number(const Properties& properties, std::string_view key)
{
    return static_cast<Number>(std::strtoull(lookUp(properties, key).c_str(), nullptr, 10));
}

int processOf(const Properties& properties)
{
    // The socket's credentials are right even for a sandboxed client, but for a PulseAudio client
    // they name the PulseAudio server.
    const int peer = number<int>(properties, PW_KEY_SEC_PID);
    const bool isRelayed = lookUp(properties, PW_KEY_CLIENT_API) == "pipewire-pulse";
    return peer != 0 && !isRelayed ? peer : number<int>(properties, PW_KEY_APP_PROCESS_ID);
}

} // namespace

const std::string& Node::property(std::string_view key) const
{
    return lookUp(properties, key);
}

const std::string& Node::description() const
{
    for (const char* key : {PW_KEY_NODE_DESCRIPTION, PW_KEY_NODE_NICK}) {
        if (const std::string& text = property(key); !text.empty())
            return text;
    }
    return name();
}

const Node* Graph::node(uint32_t id) const
{
    const auto found = std::ranges::find(nodes, id, &Node::id);
    return found == nodes.end() ? nullptr : &*found;
}

const Node* Graph::nodeNamed(std::string_view name) const
{
    const auto found = std::ranges::find(nodes, name, &Node::name);
    return found == nodes.end() ? nullptr : &*found;
}

const Port* Graph::port(uint32_t id) const
{
    const auto found = std::ranges::find(ports, id, &Port::id);
    return found == ports.end() ? nullptr : &*found;
}

struct Connection::Impl {
    /// A node or a client: the registry announces only a few of their properties.
    struct Bound {
        Impl* owner = nullptr;
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
        Properties properties;
        bool isDescribed = false;

        ~Bound()
        {
            if (!proxy)
                return;
            spa_hook_remove(&listener);
            pw_proxy_destroy(proxy);
        }

        void describe(const spa_dict* full)
        {
            for (auto& [key, value] : toProperties(full))
                properties[key] = std::move(value);
            isDescribed = true;
            owner->changed();
        }
    };

    pw_thread_loop* thread = nullptr;
    pw_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_source* reconnectTimer = nullptr;

    std::map<uint32_t, Bound> nodes;
    std::map<uint32_t, Bound> clients;
    std::map<uint32_t, Port> ports;
    std::map<uint32_t, Link> links;
    std::set<Resource*> resources;
    std::set<Watch*> watches;
    int generation = 0;
    bool isSyncing = false;
    bool changedWhileSyncing = false;
    bool isListed = false;
    bool isRefused = false;

    mutable std::mutex graphMutex;
    std::condition_variable graphPublished;
    std::shared_ptr<const Graph> graph = std::make_shared<Graph>();

    void connect();
    void disconnect();
    void addGlobal(uint32_t id, std::string_view type, const spa_dict* announced);
    Bound* bind(std::map<uint32_t, Bound>& objects, uint32_t id, const char* type, uint32_t version);
    void removeGlobal(uint32_t id);
    void changed();
    void synced();
    void publish();
};

void Connection::Impl::connect()
{
    core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    isRefused = context && !core && (errno == EACCES || errno == EPERM);
    if (!core) {
        publish();
        arm(loop, reconnectTimer, reconnectInterval);
        return;
    }
    static const pw_core_events coreEvents = [] {
        pw_core_events events{};
        events.done = [](void* self, uint32_t id, int) {
            if (id == PW_ID_CORE)
                static_cast<Impl*>(self)->synced();
        };
        events.error = [](void* data, uint32_t id, int, int result, const char*) {
            // The core cannot be destroyed from inside its own callback.
            auto* self = static_cast<Impl*>(data);
            if (id == PW_ID_CORE && (result == -EPIPE || result == -ECONNRESET))
                arm(self->loop, self->reconnectTimer, 0);
        };
        return events;
    }();
    static const pw_registry_events registryEvents = {
        .version = PW_VERSION_REGISTRY_EVENTS,
        .global = [](void* self, uint32_t id, uint32_t, const char* type, uint32_t,
                      const spa_dict* announced) { static_cast<Impl*>(self)->addGlobal(id, type, announced); },
        .global_remove = [](void* self, uint32_t id) { static_cast<Impl*>(self)->removeGlobal(id); },
    };
    ++generation;
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &registryListener, &registryEvents, this);
    changed();
}

void Connection::Impl::disconnect()
{
    for (Resource* resource : std::set(resources)) {
        if (resources.contains(resource))
            resource->connectionLost();
    }
    nodes.clear();
    clients.clear();
    ports.clear();
    links.clear();
    spa_hook_remove(&registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    spa_hook_remove(&coreListener);
    pw_core_disconnect(core);
    registry = nullptr;
    core = nullptr;
    isSyncing = changedWhileSyncing = isListed = false;
    publish();
    arm(loop, reconnectTimer, reconnectInterval);
}

Connection::Impl::Bound* Connection::Impl::bind(
    std::map<uint32_t, Bound>& objects, uint32_t id, const char* type, uint32_t version)
{
    auto* proxy = static_cast<pw_proxy*>(pw_registry_bind(registry, id, type, version, 0));
    if (!proxy)
        return nullptr;
    objects.erase(id);
    Bound& bound = objects[id];
    bound.owner = this;
    bound.proxy = proxy;
    return &bound;
}

void Connection::Impl::addGlobal(uint32_t id, std::string_view type, const spa_dict* announced)
{
    static const pw_node_events nodeEvents = {
        .version = PW_VERSION_NODE_EVENTS,
        .info =
            [](void* bound, const pw_node_info* info) {
                if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS)
                    static_cast<Bound*>(bound)->describe(info->props);
            },
        .param = nullptr,
    };
    static const pw_client_events clientEvents = {
        .version = PW_VERSION_CLIENT_EVENTS,
        .info = [](void* bound, const pw_client_info* info) { static_cast<Bound*>(bound)->describe(info->props); },
        .permissions = nullptr,
    };
    const Properties properties = toProperties(announced);
    if (type == PW_TYPE_INTERFACE_Node) {
        if (Bound* node = bind(nodes, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE)) {
            node->properties = properties;
            pw_proxy_add_object_listener(node->proxy, &node->listener, &nodeEvents, node);
        }
    } else if (type == PW_TYPE_INTERFACE_Client) {
        if (Bound* client = bind(clients, id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT))
            pw_proxy_add_object_listener(client->proxy, &client->listener, &clientEvents, client);
    } else if (type == PW_TYPE_INTERFACE_Port) {
        ports[id] = {.id = id,
            .serial = number<uint64_t>(properties, PW_KEY_OBJECT_SERIAL),
            .node = number<uint32_t>(properties, PW_KEY_NODE_ID),
            .index = number<int>(properties, PW_KEY_PORT_ID),
            .isOutput = lookUp(properties, PW_KEY_PORT_DIRECTION) == "out",
            .isAudio = lookUp(properties, PW_KEY_FORMAT_DSP).ends_with("audio"),
            .channel = lookUp(properties, PW_KEY_AUDIO_CHANNEL)};
    } else if (type == PW_TYPE_INTERFACE_Link) {
        links[id] = {.outputPort = number<uint32_t>(properties, PW_KEY_LINK_OUTPUT_PORT),
            .inputPort = number<uint32_t>(properties, PW_KEY_LINK_INPUT_PORT)};
    } else {
        return;
    }
    changed();
}

void Connection::Impl::removeGlobal(uint32_t id)
{
    if (nodes.erase(id) + clients.erase(id) + ports.erase(id) + links.erase(id) > 0)
        changed();
}

// Changes come in bursts; a round trip to the server gathers a burst into one new graph.
void Connection::Impl::changed()
{
    if (isSyncing) {
        changedWhileSyncing = true;
        return;
    }
    isSyncing = true;
    pw_core_sync(core, PW_ID_CORE, 0);
}

void Connection::Impl::synced()
{
    isSyncing = false;
    if (std::exchange(changedWhileSyncing, false))
        changed();
    // The first graph of a connection must be whole, or present devices would look unplugged.
    const auto isDescribed = [](const auto& entry) { return entry.second.isDescribed; };
    isListed = isListed || !isSyncing || std::ranges::all_of(nodes, isDescribed);
    if (isListed)
        publish();
}

void Connection::Impl::publish()
{
    auto next = std::make_shared<Graph>();
    next->connected = core != nullptr;
    next->isRefused = isRefused;
    next->generation = generation;
    for (const auto& [id, bound] : nodes) {
        if (!bound.isDescribed)
            continue;
        Properties properties = bound.properties;
        if (const auto client = clients.find(number<uint32_t>(properties, PW_KEY_CLIENT_ID)); client != clients.end())
            properties.insert(client->second.properties.begin(), client->second.properties.end());
        next->nodes.push_back({.id = id,
            .serial = number<uint64_t>(properties, PW_KEY_OBJECT_SERIAL),
            .processID = processOf(properties),
            .properties = std::move(properties)});
    }
    std::ranges::sort(next->nodes, {}, &Node::serial);
    for (const auto& [id, port] : ports)
        next->ports.push_back(port);
    for (const auto& [id, link] : links)
        next->links.push_back(link);
    if (*next == *graph)
        return;
    {
        const std::scoped_lock lock(graphMutex);
        graph = std::move(next);
    }
    graphPublished.notify_all();
    for (Watch* watch : watches)
        watch->poke();
}

// Never destroyed: streams owned by static objects may outlive any order of destruction.
Connection& Connection::shared()
{
    static auto* const connection = new Connection;
    return *connection;
}

Connection::Connection()
    : m_impl(new Impl)
{
    pw_init(nullptr, nullptr);
    m_impl->thread = pw_thread_loop_new("korvi.pipewire", nullptr);
    m_impl->loop = pw_thread_loop_get_loop(m_impl->thread);
    // Without libpipewire's own plug-ins and configuration there is no context: never connected.
    m_impl->context = pw_context_new(
        m_impl->loop, pw_properties_new(PW_KEY_APP_NAME, "Vellmore Live", PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    m_impl->reconnectTimer = pw_loop_add_timer(
        m_impl->loop,
        [](void* data, uint64_t) {
            auto* self = static_cast<Impl*>(data);
            self->core ? self->disconnect() : self->connect();
        },
        m_impl);
    m_impl->connect();
    const bool expectsListing = m_impl->core != nullptr;
    pw_thread_loop_start(m_impl->thread);
    if (expectsListing) {
        std::unique_lock lock(m_impl->graphMutex);
        m_impl->graphPublished.wait_for(lock, firstListingPatience, [this] { return m_impl->graph->connected; });
    }
}

std::shared_ptr<const Graph> Connection::graph() const
{
    const std::scoped_lock lock(m_impl->graphMutex);
    return m_impl->graph;
}

void Connection::lock()
{
    pw_thread_loop_lock(m_impl->thread);
}

void Connection::unlock()
{
    pw_thread_loop_unlock(m_impl->thread);
}

pw_loop* Connection::loop() const
{
    return m_impl->loop;
}

pw_core* Connection::core() const
{
    return m_impl->core;
}

void Connection::add(Resource& resource)
{
    const std::scoped_lock lock(*this);
    m_impl->resources.insert(&resource);
}

void Connection::remove(Resource& resource)
{
    const std::scoped_lock lock(*this);
    m_impl->resources.erase(&resource);
}

Watch::Watch(std::function<void(const Graph&)> onChange)
    : m_onChange(std::move(onChange))
{
    Connection& connection = Connection::shared();
    const std::scoped_lock lock(connection);
    m_timer = pw_loop_add_timer(
        connection.loop(), [](void* self, uint64_t) { static_cast<Watch*>(self)->m_onChange(*Connection::shared().graph()); },
        this);
    connection.m_impl->watches.insert(this);
    poke();
}

Watch::~Watch()
{
    Connection& connection = Connection::shared();
    const std::scoped_lock lock(connection);
    connection.m_impl->watches.erase(this);
    pw_loop_destroy_source(connection.loop(), m_timer);
}

void Watch::poke(double delay)
{
    arm(Connection::shared().loop(), m_timer, delay);
}

LoopTimer::LoopTimer(std::function<void()> onFire)
    : m_onFire(std::move(onFire))
{
    Connection& connection = Connection::shared();
    const std::scoped_lock lock(connection);
    m_timer = pw_loop_add_timer(
        connection.loop(), [](void* self, uint64_t) { static_cast<LoopTimer*>(self)->m_onFire(); }, this);
}

LoopTimer::~LoopTimer()
{
    Connection& connection = Connection::shared();
    const std::scoped_lock lock(connection);
    pw_loop_destroy_source(connection.loop(), m_timer);
}

void LoopTimer::start(double interval)
{
    arm(Connection::shared().loop(), m_timer, interval, interval);
}

void LoopTimer::stop()
{
    pw_loop_update_timer(Connection::shared().loop(), m_timer, nullptr, nullptr, false);
}

} // namespace vellmore::pipewire
