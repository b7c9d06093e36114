// The kernel's table of TCP sockets, asked only for those of one port. Any thread.
#pragma once

#include <QHostAddress>

#include <vector>

namespace vellmore::net {

struct TcpSocket {
    enum class Kind { listening, connected };

    Kind kind = Kind::listening;
    QHostAddress remote; // Null for a listening socket.

    bool operator==(const TcpSocket&) const = default;
};

// The listening and connected sockets of this network namespace whose local end has this port, IPv4 and IPv6.
std::vector<TcpSocket> tcpSocketsOnPort(quint16 port);

} // namespace vellmore::net
