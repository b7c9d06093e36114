// Owners of a `pw_stream` and of a link on the shared connection. Made and destroyed on any thread
// (they take the loop lock), but never inside one of their own callbacks: poke a `Watch` instead.
#pragma once

#include "platform/devices/PipeWire.h"

#include <atomic>
#include <functional>
#include <map>
#include <span>

struct pw_proxy;
struct pw_stream;
struct spa_pod;

namespace vellmore::pipewire {

class Stream final : private Connection::Resource {
public:
    enum class Direction { input, output };
    enum class State { connecting, paused, streaming, ended };

    /// Called on the loop thread; each may be empty.
    struct Callbacks {
        /// `ended` is final (an error, a removed node, a lost server): make a new stream.
        std::function<void(State, const std::string& error)> onState = {};
        /// The negotiated `SPA_PARAM_Format`; answer with `pw_stream_update_params`.
        std::function<void(pw_stream*, const spa_pod& format)> onFormat = {};
        /// On the real-time thread instead with `PW_STREAM_FLAG_RT_PROCESS`: no lock, no allocation.
        std::function<void(pw_stream*)> onProcess = {};
    };

    /// Without a server the stream is born ended, and calls nothing.
    Stream(const std::string& name, const Properties& properties, Callbacks callbacks);
    /// No callback runs once this has returned.
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    /// `flags` are `pw_stream_flags`. A capture of one target needs "node.dont-reconnect", or it
    /// moves to the default device when its target goes away. False when the stream has ended.
    bool connect(Direction direction, uint32_t flags, std::span<const spa_pod*> formats);

    // These need the loop lock.
    bool hasEnded() const { return m_hasEnded; }
    /// Null once the server is lost.
    pw_stream* handle() const { return m_stream; }
    /// The stream's node in the graph; matches none until the server has made it.
    uint32_t nodeID() const;

private:
    struct Listener;
    void connectionLost() override;
    void release();
    void report(State state, const char* error);

    Callbacks m_callbacks;
    std::unique_ptr<Listener> m_listener;
    pw_stream* m_stream = nullptr;
    bool m_hasEnded = false;
    std::atomic<bool> m_isRealTime = false; // its cycles run on PipeWire's data thread
};

/// A link between two ports, which lasts as long as this object and both ports do.
class PortLink final : private Connection::Resource {
public:
    PortLink(const Port& output, const Port& input);
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    /// The server refused or removed the link. Needs the loop lock.
    bool hasEnded() const { return m_hasEnded; }

private:
    struct Listener;
    void connectionLost() override;

    std::unique_ptr<Listener> m_listener;
    pw_proxy* m_proxy = nullptr;
    bool m_hasEnded = false;
};

/// Links kept and links wanted, by the serials of their output and input ports.
using LinkKey = std::pair<uint64_t, uint64_t>;
using PortLinks = std::map<LinkKey, PortLink>;
using WantedLinks = std::map<LinkKey, std::pair<const Port*, const Port*>>;

/// Makes `links` what `wanted` asks for. A link that has ended is made again at a later pass, which `retryLater` asks
/// for, rather than at once: a refusal would spin. Needs the loop lock.
void reconcileLinks(PortLinks& links, WantedLinks wanted, const std::function<void()>& retryLater);

} // namespace vellmore::pipewire
