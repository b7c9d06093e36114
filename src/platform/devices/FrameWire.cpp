// Frames cross in memfds that the receiver maps read-only: one copy in the sender, none on arrival. The seals are what make
// that safe, as a memfd that may shrink would fault the reader, and one that may change would tear the picture.
#include "platform/devices/FrameWire.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vellmore::framewire {
namespace {

constexpr unsigned requiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
constexpr std::uint32_t largestSide = 7680;

struct Mapping {
    void* address = MAP_FAILED;
    std::size_t length = 0;

    ~Mapping()
    {
        if (address != MAP_FAILED)
            munmap(address, length);
    }
};

std::string canonical(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? std::string() : resolved.string();
}

Received refuse(std::string why)
{
    return {.receipt = Receipt::refused, .why = std::move(why)};
}

} // namespace

std::string socketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && *runtime ? runtime : "/tmp/vellmore-" + std::to_string(getuid());
    return folder + "/vellmore-live-camera";
}

std::string executableOf(int process)
{
    return process > 0 ? canonical("/proc/" + std::to_string(process) + "/exe") : std::string();
}

int checkPeer(int socket, const std::string& executable, std::string* why)
{
    const auto fail = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return 0;
    };
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return fail("no peer credentials");
    if (credentials.pid <= 0)
        return fail("no peer process");
    if (credentials.uid != getuid())
        return fail("user " + std::to_string(credentials.uid));
    const std::string peer = executableOf(credentials.pid);
    if (peer.empty())
        return fail("unknown executable (pid " + std::to_string(credentials.pid) + ")");
    const std::string wanted = canonical(executable);
    if (wanted.empty() || peer != wanted)
        return fail(peer + " (pid " + std::to_string(credentials.pid) + ")");
    return credentials.pid;
}

std::unique_ptr<Sender> Sender::connect(const std::string& path, const std::string& cameraExecutable)
{
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    if (path.size() >= sizeof address.sun_path)
        return {};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return {};
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return {};
    }
    const int peer = checkPeer(socket, cameraExecutable);
    if (peer == 0) {
        ::close(socket);
        return {};
    }
    return std::unique_ptr<Sender>(new Sender(socket, peer));
}

Sender::Sender(int socket, int peer)
    : m_socket(socket)
    , m_peer(peer)
{
}

Sender::~Sender()
{
    close();
}

void Sender::close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    m_isWatched = false;
}

bool Sender::isWatched()
{
    while (m_socket >= 0) {
        std::array<char, 16> said{};
        const ssize_t count = recv(m_socket, said.data(), said.size(), MSG_DONTWAIT);
        if (count > 0)
            m_isWatched = said[static_cast<std::size_t>(count) - 1] != 0;
        else if (count == 0 || (errno != EAGAIN && errno != EINTR))
            close();
        else
            break;
    }
    return m_isWatched;
}

bool Sender::send(const VideoFrame& frame)
{
    if (m_socket < 0)
        return false;
    const int stride = frame.stride();
    const std::size_t bytes = std::size_t(stride) * std::size_t(frame.height());
    const int memory = memfd_create("vellmore-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0)
        return true;
    bool isWritten = ftruncate(memory, off_t(bytes)) == 0;
    for (std::size_t done = 0; isWritten && done < bytes;) {
        const ssize_t count = pwrite(memory, frame.data() + done, bytes - done, off_t(done));
        isWritten = count > 0 || (count < 0 && errno == EINTR);
        done += count > 0 ? std::size_t(count) : 0;
    }
    if (!isWritten || fcntl(memory, F_ADD_SEALS, requiredSeals) != 0) {
        ::close(memory);
        return true;
    }

    Header header{.width = std::uint32_t(frame.width()),
        .height = std::uint32_t(frame.height()),
        .stride = std::uint32_t(stride),
        .bytes = bytes,
        .time = frame.time};
    iovec part{.iov_base = &header, .iov_len = sizeof header};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &memory, sizeof memory);
    const ssize_t sent = sendmsg(m_socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    const int error = errno;
    ::close(memory);
    if (sent < 0 && error != EAGAIN && error != EINTR && error != ENOBUFS)
        close();
    return m_socket >= 0;
}

Received receive(int socket)
{
    Header header;
    std::array<char, 64> spare{}; // so that a longer message shows as such rather than being cut silently
    std::array<iovec, 2> parts{iovec{&header, sizeof header}, iovec{spare.data(), spare.size()}};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 4)> control{};
    msghdr message{};
    message.msg_iov = parts.data();
    message.msg_iovlen = parts.size();
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t count = recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (count < 0)
        return {.receipt = errno == EAGAIN || errno == EINTR ? Receipt::nothing : Receipt::closed};
    if (count == 0)
        return {.receipt = Receipt::closed};

    // Every descriptor that came is closed, whatever the message turns out to be.
    std::vector<int> descriptors;
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t n = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < n; ++i) {
            int descriptor = -1;
            std::memcpy(&descriptor, CMSG_DATA(part) + i * sizeof(int), sizeof descriptor);
            descriptors.push_back(descriptor);
        }
    }
    const auto closeAll = [&] {
        for (const int descriptor : descriptors)
            ::close(descriptor);
    };
    const Received refusal = [&]() -> Received {
        if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || count != ssize_t(sizeof header))
            return refuse("a message of " + std::to_string(count) + " bytes");
        if (header.magic != Header::magicValue || header.version != Header::currentVersion)
            return refuse("an unknown message");
        if (descriptors.size() != 1)
            return refuse(std::to_string(descriptors.size()) + " descriptors");
        if (header.width == 0 || header.height == 0 || header.width > largestSide || header.height > largestSide)
            return refuse("a size of " + std::to_string(header.width) + "x" + std::to_string(header.height));
        if (header.stride < header.width * 4 || header.stride % 4 != 0 || header.stride > largestSide * 8)
            return refuse("a stride of " + std::to_string(header.stride));
        if (header.bytes < std::uint64_t(header.stride) * header.height)
            return refuse("a frame of " + std::to_string(header.bytes) + " bytes");
        return {};
    }();
    if (refusal.receipt == Receipt::refused) {
        closeAll();
        return refusal;
    }

    const int memory = descriptors.front();
    struct stat status {};
    const int seals = fcntl(memory, F_GET_SEALS);
    if (fstat(memory, &status) != 0 || !S_ISREG(status.st_mode) || seals < 0
        || (unsigned(seals) & requiredSeals) != requiredSeals) {
        closeAll();
        return refuse("memory that is not sealed");
    }
    if (std::uint64_t(status.st_size) < header.bytes) {
        closeAll();
        return refuse("memory of " + std::to_string(status.st_size) + " bytes for " + std::to_string(header.bytes));
    }
    auto mapping = std::make_shared<Mapping>();
    mapping->length = std::size_t(header.bytes);
    mapping->address = mmap(nullptr, mapping->length, PROT_READ, MAP_SHARED | MAP_POPULATE, memory, 0);
    closeAll();
    if (mapping->address == MAP_FAILED)
        return refuse("memory that cannot be mapped");
    Picture picture{.size = QSize(int(header.width), int(header.height)),
        .stride = int(header.stride),
        .pixels = static_cast<const std::uint8_t*>(mapping->address),
        .time = header.time,
        .mapping = mapping};
    return {.receipt = Receipt::frame, .picture = std::move(picture)};
}

bool tellWatched(int socket, bool watched)
{
    const char said = watched ? 1 : 0;
    const ssize_t sent = ::send(socket, &said, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent == 1 || (sent < 0 && (errno == EAGAIN || errno == EINTR));
}

} // namespace vellmore::framewire
