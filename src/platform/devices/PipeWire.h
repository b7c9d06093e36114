// The process's one connection to PipeWire, shared by microphones, application sound, cameras and
// the virtual devices. It mirrors the server's graph and comes back by itself after a restart.
//
// It runs a thread of its own, the "loop thread", which holds the loop lock during every callback.
// The way to use it is to reconcile: keep a `Watch`, and in its callback compare `graph()` with
// what you want, then create or drop your streams. That one path covers the first connection, an
// unplugged device and a restarted server.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct pw_core;
struct pw_loop;
struct spa_source;

namespace vellmore::pipewire {

using Properties = std::map<std::string, std::string, std::less<>>;

struct Node {
    uint32_t id = 0; ///< Reused by the server once the node is gone.
    uint64_t serial = 0; ///< Never reused while the server lives; the value for "target.object".
    int processID = 0; ///< Of the client that owns the node; 0 when unknown.
    Properties properties; ///< The node's full properties, over those of its client.

    /// Empty when absent.
    const std::string& property(std::string_view key) const;
    const std::string& name() const { return property("node.name"); }
    const std::string& mediaClass() const { return property("media.class"); }
    /// What to show to the user: the description, else the nickname, else the name.
    const std::string& description() const;

    bool operator==(const Node&) const = default;
};

struct Port {
    uint32_t id = 0;
    uint64_t serial = 0;
    uint32_t node = 0;
    int index = 0; ///< Among the node's ports of the same direction.
    bool isOutput = false;
    bool isAudio = false;
    std::string channel; ///< "FL", "MONO", "AUX0"...; empty for JACK clients.

    bool operator==(const Port&) const = default;
};

struct Link {
    uint32_t outputPort = 0;
    uint32_t inputPort = 0;

    bool operator==(const Link&) const = default;
};

/// An immutable picture of the server. Empty while there is no connection.
struct Graph {
    bool connected = false;
    bool isRefused = false; ///< There is a server, but this process may not reach it.
    /// Counts the connections made. Ids and serials mean nothing across generations.
    int generation = 0;
    std::vector<Node> nodes; ///< Oldest first.
    std::vector<Port> ports;
    std::vector<Link> links;

    const Node* node(uint32_t id) const;
    const Node* nodeNamed(std::string_view name) const;
    const Port* port(uint32_t id) const;

    bool operator==(const Graph&) const = default;
};

class Connection {
public:
    /// Connects on first use, waiting a moment for the first listing; lives until the process ends.
    static Connection& shared();

    /// Any thread; never waits for the loop thread.
    std::shared_ptr<const Graph> graph() const;

    /// The loop lock (recursive), for `std::scoped_lock`. Every libpipewire call needs it.
    void lock();
    void unlock();

    /// For `spa_source`s of your own.
    pw_loop* loop() const;
    /// Under the loop lock; null while disconnected.
    pw_core* core() const;

    /// Something made from `core()`, which has to go before the core does.
    class Resource {
    public:
        /// Loop thread: the server is gone, release every proxy and stream now.
        virtual void connectionLost() = 0;

    protected:
        ~Resource() = default;
    };
    void add(Resource& resource);
    void remove(Resource& resource);

private:
    friend class Watch;
    Connection();
    struct Impl;
    Impl* m_impl;
};

/// Calls back on the loop thread: once soon after it is made, then whenever the graph has changed.
/// Streams may be created and destroyed in the callback. None runs once the destructor has returned.
class Watch {
public:
    explicit Watch(std::function<void(const Graph&)> onChange);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    /// Asks for one more callback after `delay` seconds, replacing an earlier request. Any thread,
    /// and safe inside a stream's callback, where the stream itself must not be destroyed.
    void poke(double delay = 0);

private:
    friend class Connection;
    std::function<void(const Graph&)> m_onChange;
    spa_source* m_timer = nullptr;
};

/// A repeating timer on the loop thread.
class LoopTimer {
public:
    explicit LoopTimer(std::function<void()> onFire);
    ~LoopTimer();
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    void start(double interval);
    void stop();

private:
    std::function<void()> m_onFire;
    spa_source* m_timer = nullptr;
};

} // namespace vellmore::pipewire
