#include "platform/net/TcpSockets.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace vellmore::net {
namespace {

// Asks for the sockets whose local port is `port`: the filter's test jumps to its end, which accepts, when the port matches,
// and four bytes past it, which rejects, when not. The kernel writes out /proc/net/tcp by walking its whole table of
// connections, some milliseconds on a large machine even when this namespace holds none; this answer is a fraction of it.
struct Request {
    nlmsghdr header;
    inet_diag_req_v2 request;
    nlattr filterHeader;
    std::array<inet_diag_bc_op, 2> filter;
};

void add(std::vector<TcpSocket>& sockets, int family, quint16 port)
{
    const int link = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (link < 0)
        return;
    Request ask{};
    ask.header = {.nlmsg_len = sizeof ask, .nlmsg_type = SOCK_DIAG_BY_FAMILY, .nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP};
    ask.request.sdiag_family = std::uint8_t(family);
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = (1U << TCP_LISTEN) | (1U << TCP_ESTABLISHED);
    ask.filterHeader = {.nla_len = sizeof ask.filterHeader + sizeof ask.filter, .nla_type = INET_DIAG_REQ_BYTECODE};
    ask.filter[0] = {.code = INET_DIAG_BC_S_EQ, .yes = sizeof ask.filter, .no = sizeof ask.filter + 4};
    ask.filter[1] = {.code = 0, .yes = 0, .no = port};
    if (send(link, &ask, sizeof ask, 0) == sizeof ask) {
        alignas(nlmsghdr) std::array<char, 16384> answer{};
        bool isDone = false;
        while (!isDone) {
            ssize_t size = recv(link, answer.data(), answer.size(), 0);
            if (size <= 0)
                break;
            for (auto* message = reinterpret_cast<nlmsghdr*>(answer.data()); NLMSG_OK(message, size);
                 message = NLMSG_NEXT(message, size)) {
                if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) {
                    isDone = true;
                    break;
                }
                const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
                if (found->idiag_state == TCP_LISTEN) {
                    sockets.push_back({});
                    continue;
                }
                QHostAddress remote;
                if (family == AF_INET)
                    remote.setAddress(ntohl(found->id.idiag_dst[0]));
                else
                    remote.setAddress(reinterpret_cast<const quint8*>(found->id.idiag_dst));
                sockets.push_back({TcpSocket::Kind::connected, remote});
            }
        }
    }
    close(link);
}

} // namespace

std::vector<TcpSocket> tcpSocketsOnPort(quint16 port)
{
    std::vector<TcpSocket> sockets;
    for (const int family : {AF_INET, AF_INET6})
        add(sockets, family, port);
    return sockets;
}

} // namespace vellmore::net
