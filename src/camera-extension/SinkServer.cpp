#include "camera-extension/SinkServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vellmore::camera {

SinkServer::SinkServer(CameraDevice& device, std::vector<std::string> senders)
    : m_device(device)
    , m_accepted(std::move(senders))
{
}

SinkServer::~SinkServer()
{
    m_senders.clear();
    m_listening.reset();
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
}

bool SinkServer::listen(const std::string& path)
{
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const auto bindTo = [&] {
        const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const mode_t mask = umask(0077);
        const bool isBound = socket >= 0 && bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        umask(mask);
        if (isBound && ::listen(socket, 8) == 0)
            return socket;
        if (socket >= 0)
            ::close(socket);
        return -1;
    };
    m_listener = bindTo();
    if (m_listener < 0) {
        // Either another camera serves it, or one died and left its socket behind.
        const bool isServed = SinkServer::isServed(path);
        struct stat status {};
        if (isServed || lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
            return false;
        ::unlink(path.c_str());
        m_listener = bindTo();
        if (m_listener < 0)
            return false;
    }
    m_path = path;
    m_listening = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
    QObject::connect(m_listening.get(), &QSocketNotifier::activated, [this] { accept(); });
    return true;
}

bool SinkServer::isServed(const std::string& path)
{
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool isServed =
        probe >= 0 && (::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN);
    if (probe >= 0)
        ::close(probe);
    return isServed;
}

void SinkServer::accept()
{
    for (;;) {
        const int socket = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket < 0)
            return;
        std::string why;
        int process = 0;
        for (const std::string& executable : m_accepted) {
            if (process == 0)
                process = framewire::checkPeer(socket, executable, &why);
        }
        if (process == 0) {
            std::fprintf(stderr, "sender refused: %s\n", why.c_str());
            ::close(socket);
            continue;
        }
        std::fprintf(stderr, "sender accepted: %s (pid %d)\n", framewire::executableOf(process).c_str(), process);
        Sender& sender = m_senders[socket];
        sender.receiver = std::make_unique<framewire::Receiver>(socket);
        sender.notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        QObject::connect(sender.notifier.get(), &QSocketNotifier::activated, [this, socket] { read(socket); });
        if (!sender.receiver->tellWatched(m_isWatched))
            drop(socket);
        else
            std::fprintf(stderr, "Vellmore Live connected\n");
    }
}

void SinkServer::read(int socket)
{
    // A burst is read whole, and only its newest frame is kept.
    for (int i = 0; i < 64 && m_senders.contains(socket); ++i) {
        framewire::Received received = m_senders.at(socket).receiver->receive();
        switch (received.receipt) {
        case framewire::Receipt::frame: m_device.store(std::move(*received.picture)); break;
        case framewire::Receipt::nothing: return;
        case framewire::Receipt::refused:
            std::fprintf(stderr, "sender closed: it sent %s\n", received.why.c_str());
            drop(socket);
            return;
        case framewire::Receipt::closed: drop(socket); return;
        }
    }
}

void SinkServer::drop(int socket)
{
    const auto found = m_senders.find(socket);
    if (found == m_senders.end())
        return;
    found->second.notifier->setEnabled(false);
    found->second.notifier.release()->deleteLater(); // it may be the one whose signal runs now
    m_senders.erase(found); // closes the socket
    if (m_senders.empty()) {
        m_device.forget();
        std::fprintf(stderr, "Vellmore Live disconnected\n");
    }
}

void SinkServer::setWatched(bool watched)
{
    m_isWatched = watched;
    std::vector<int> gone;
    for (const auto& [socket, sender] : m_senders) {
        if (!sender.receiver->tellWatched(watched))
            gone.push_back(socket);
    }
    for (const int socket : gone)
        drop(socket);
}

} // namespace vellmore::camera
