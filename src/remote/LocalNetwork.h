// Which peers count as being on the user's own network, and this machine's address on it. Any thread.
#pragma once

#include <QHostAddress>

#include <optional>
#include <vector>

namespace vellmore {

/// Loopback, private and link-local addresses. An IPv4 address mapped into IPv6 is not taken as link-local.
bool isLocalNetwork(const QHostAddress& peer);

struct InterfaceAddress {
    QString interfaceName;
    QString address;
};

/// The address on the first wired or wireless interface by name; bridges and tunnels reach no phone.
std::optional<QString> preferredAddress(std::vector<InterfaceAddress> addresses);

/// This machine's IPv4 address on the local network.
std::optional<QString> localIPv4();

} // namespace vellmore
