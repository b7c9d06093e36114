#include "remote/LocalNetwork.h"

#include <ifaddrs.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace vellmore {
namespace {

bool isInAny(const QHostAddress& address, std::initializer_list<const char*> subnets)
{
    return std::ranges::any_of(
        subnets, [&](const char* subnet) { return address.isInSubnet(QHostAddress::parseSubnet(subnet)); });
}

bool isPrivateIPv4(const QHostAddress& address)
{
    return isInAny(address, {"10.0.0.0/8", "127.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"});
}

} // namespace

bool isLocalNetwork(const QHostAddress& peer)
{
    if (isInAny(peer, {"::ffff:0:0/96"}))
        return isPrivateIPv4(QHostAddress(peer.toIPv4Address()));
    return isPrivateIPv4(peer) || isInAny(peer, {"169.254.0.0/16", "::1/128", "fe80::/10", "fc00::/7"});
}

std::optional<QString> preferredAddress(std::vector<InterfaceAddress> addresses)
{
    std::erase_if(addresses, [](const InterfaceAddress& each) {
        const QString& name = each.interfaceName;
        return !name.startsWith("en") && !name.startsWith("eth") && !name.startsWith("wl");
    });
    const auto first = std::ranges::min_element(addresses, std::less(), &InterfaceAddress::interfaceName);
    return first == addresses.end() ? std::nullopt : std::optional(first->address);
}

std::optional<QString> localIPv4()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);

    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET)
            addresses.push_back({QString::fromLocal8Bit(entry->ifa_name), QHostAddress(entry->ifa_addr).toString()});
    }
    return preferredAddress(std::move(addresses));
}

} // namespace vellmore
