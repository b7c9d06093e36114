#include "remote/RequestListener.h"

#include "remote/LocalNetwork.h"

#include <QSocketNotifier>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vellmore {
namespace {

constexpr int socketFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;

bool mustWait(ssize_t result)
{
    return result < 0 && (errno == EAGAIN || errno == EINTR);
}

void setOption(int socket, int level, int option, int value)
{
    setsockopt(socket, level, option, &value, sizeof value);
}

template <class Address>
bool bindTo(int socket, const Address& address)
{
    // Connections that we closed linger on the port, and would keep a restarted studio from it.
    setOption(socket, SOL_SOCKET, SO_REUSEADDR, 1);
    return bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool bindIPv4(int socket, in_addr_t host, quint16 port)
{
    return bindTo(socket, sockaddr_in{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(host)}, .sin_zero = {}});
}

bool bindBothFamilies(int socket, quint16 port)
{
    setOption(socket, IPPROTO_IPV6, IPV6_V6ONLY, 0);
    return bindTo(socket, sockaddr_in6{AF_INET6, htons(port), 0, in6addr_any, 0});
}

} // namespace

/// Owns a descriptor, and calls back when it is ready. The callback may destroy it.
class RequestListener::Socket {
public:
    Socket(int descriptor, std::function<void()> onReady)
        : m_descriptor(descriptor)
        , m_onReady(std::move(onReady))
    {
    }

    ~Socket()
    {
        m_notifier.reset();
        ::close(m_descriptor);
    }

    int descriptor() const { return m_descriptor; }

    void waitFor(QSocketNotifier::Type readiness)
    {
        if (m_notifier && m_notifier->type() == readiness)
            return;
        m_notifier.reset(new QSocketNotifier(m_descriptor, readiness));
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), m_onReady);
    }

private:
    struct Retire {
        void operator()(QSocketNotifier* notifier) const
        {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    };

    int m_descriptor;
    std::function<void()> m_onReady;
    std::unique_ptr<QSocketNotifier, Retire> m_notifier;
};

struct RequestListener::Connection {
    std::optional<Socket> socket;
    std::optional<QByteArray> unsent; ///< None until the request has come.
    Timer deadline;
};

RequestListener::RequestListener(Reach reach, quint16 port, Responder respond, Scheduler& scheduler)
    : m_reach(reach)
    , m_port(port)
    , m_respond(std::move(respond))
    , m_scheduler(scheduler)
{
}

RequestListener::~RequestListener() = default;

Failure RequestListener::start()
{
    if (m_socket)
        return std::nullopt;

    const bool everywhere = m_reach == Reach::localNetwork;
    int descriptor = everywhere ? ::socket(AF_INET6, SOCK_STREAM | socketFlags, 0) : -1;
    const bool hasIPv6 = descriptor >= 0;
    if (!hasIPv6)
        descriptor = ::socket(AF_INET, SOCK_STREAM | socketFlags, 0);
    if (descriptor < 0)
        return qt_error_string(errno);

    auto socket = std::make_unique<Socket>(descriptor, [this] { acceptPeer(); });
    const bool bound =
        hasIPv6 ? bindBothFamilies(descriptor, m_port) : bindIPv4(descriptor, everywhere ? INADDR_ANY : INADDR_LOOPBACK, m_port);
    if (!bound || listen(descriptor, SOMAXCONN) != 0)
        return qt_error_string(errno);
    m_socket = std::move(socket);
    m_socket->waitFor(QSocketNotifier::Read);
    return std::nullopt;
}

void RequestListener::stop()
{
    m_socket.reset();
    m_connections.clear();
}

void RequestListener::acceptPeer()
{
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    auto* address = reinterpret_cast<sockaddr*>(&peer);
    const int descriptor = accept4(m_socket->descriptor(), address, &size, socketFlags);
    if (descriptor < 0)
        return;
    // An IPv4 peer of the dual-family socket arrives mapped into IPv6.
    QHostAddress host(address);
    bool isIPv4 = false;
    if (const quint32 unmapped = host.toIPv4Address(&isIPv4); isIPv4)
        host.setAddress(unmapped);
    if (m_reach == Reach::localNetwork && !isLocalNetwork(host)) {
        ::close(descriptor);
        return;
    }

    if (m_connections.size() == mostConnections)
        m_connections.pop_front();
    Connection& connection = *m_connections.emplace_back(std::make_unique<Connection>());
    connection.socket.emplace(descriptor, [this, &connection] { serve(connection); });
    connection.socket->waitFor(QSocketNotifier::Read);
    connection.deadline = m_scheduler.after(connectionSeconds, [this, &connection] { close(connection); });
}

void RequestListener::serve(Connection& connection)
{
    const int descriptor = connection.socket->descriptor();
    if (!connection.unsent || connection.unsent->isEmpty()) {
        std::array<char, longestRequest> buffer;
        const ssize_t received = recv(descriptor, buffer.data(), buffer.size(), 0);
        if (mustWait(received))
            return;
        // Closing over unread input would reset the connection and cost the client its answer,
        // so once that is sent the rest is dropped until the client hangs up.
        if (connection.unsent)
            return received > 0 ? void() : close(connection);
        // A client that hangs up or resets before asking anything has asked nothing: it gets no answer.
        if (received <= 0)
            return close(connection);
        connection.unsent = m_respond(QByteArray(buffer.data(), received));
    }

    const ssize_t sent = send(descriptor, connection.unsent->constData(), std::size_t(connection.unsent->size()), MSG_NOSIGNAL);
    if (sent < 0 && !mustWait(sent))
        return close(connection);
    connection.unsent->remove(0, std::max<ssize_t>(sent, 0));
    if (connection.unsent->isEmpty())
        shutdown(descriptor, SHUT_WR);
    connection.socket->waitFor(connection.unsent->isEmpty() ? QSocketNotifier::Read : QSocketNotifier::Write);
}

void RequestListener::close(Connection& connection)
{
    m_connections.remove_if([&](const auto& each) { return each.get() == &connection; });
}

} // namespace vellmore
