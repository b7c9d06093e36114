// A TCP listener that serves one request per connection: it reads once, answers and hangs up.
// Main thread, on non-blocking sockets, so that no client can hold up the studio or another client.
#pragma once

#include "base/Clock.h"
#include "base/Files.h"

#include <list>

namespace vellmore {

class RequestListener {
public:
    enum class Reach {
        thisMachine, ///< Bound to the IPv4 loopback address.
        localNetwork, ///< Every interface; a peer from elsewhere is hung up on.
    };

    /// Takes the first bytes received, and gives the whole response. It must not destroy the listener.
    /// A client that hangs up before sending anything is never asked about.
    using Responder = std::function<QByteArray(const QByteArray& request)>;

    static constexpr int longestRequest = 8192;
    static constexpr double connectionSeconds = 30;
    /// The oldest connection makes room for a new one.
    static constexpr std::size_t mostConnections = 64;

    RequestListener(Reach reach, quint16 port, Responder respond, Scheduler& scheduler);
    ~RequestListener();

    /// Does nothing when already listening. A failure is the system's reason.
    Failure start();
    void stop();

private:
    class Socket;
    struct Connection;

    void acceptPeer();
    void serve(Connection& connection);
    void close(Connection& connection);

    Reach m_reach;
    quint16 m_port;
    Responder m_respond;
    Scheduler& m_scheduler;
    std::unique_ptr<Socket> m_socket;
    std::list<std::unique_ptr<Connection>> m_connections;
};

} // namespace vellmore
