// Frames cross in memfds that the receiver maps read-only: one copy in the sender, none on arrival. The seals are what make
// that safe, as a memfd that may shrink would fault the reader. Each side maps a memory once, and keeps it for as long as
// its sender uses that slot.
#include "platform/devices/FrameWire.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>

namespace vellmore::framewire {
namespace {

constexpr unsigned requiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
constexpr char watchedMessage = 'w';
constexpr char releaseMessage = 'r';
constexpr std::uint32_t largestSide = 7680;

struct Mapped {
    void* address = MAP_FAILED;
    std::size_t length = 0;

    Mapped() = default;
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    ~Mapped()
    {
        if (address != MAP_FAILED)
            munmap(address, length);
    }
};

bool sendMessage(int socket, char kind, char value)
{
    const std::array<char, 2> message{kind, value};
    const ssize_t sent = ::send(socket, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent == 2 || (sent < 0 && (errno == EAGAIN || errno == EINTR));
}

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

struct Sender::Slot {
    int memory = -1;
    Mapped mapped;
    bool isLent = false; // the camera holds it

    ~Slot()
    {
        if (memory >= 0)
            ::close(memory);
    }
};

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
    m_slots.clear();
}

bool Sender::isWatched()
{
    while (m_socket >= 0) {
        std::array<char, 2> said{};
        const ssize_t count = recv(m_socket, said.data(), said.size(), MSG_DONTWAIT);
        if (count == 2 && said[0] == watchedMessage) {
            m_isWatched = said[1] != 0;
        } else if (count == 2 && said[0] == releaseMessage) {
            if (const auto slot = std::size_t(static_cast<unsigned char>(said[1])); slot < m_slots.size())
                m_slots[slot]->isLent = false;
        } else if (count >= 0 || (errno != EAGAIN && errno != EINTR)) {
            close();
        } else {
            break;
        }
    }
    return m_isWatched;
}

// A memory of `bytes` that the camera does not hold, made when there are not yet `Header::slots`; null when all are lent.
Sender::Slot* Sender::freeSlot(std::size_t bytes)
{
    for (auto& slot : m_slots) {
        if (!slot->isLent && slot->mapped.length == bytes)
            return slot.get();
    }
    for (auto& slot : m_slots) {
        if (!slot->isLent) // of another size: the format changed
            slot = std::make_unique<Slot>();
    }
    auto fresh = std::find_if(m_slots.begin(), m_slots.end(), [](const auto& slot) { return slot->memory < 0; });
    if (fresh == m_slots.end()) {
        if (m_slots.size() >= Header::slots)
            return nullptr;
        fresh = m_slots.insert(m_slots.end(), std::make_unique<Slot>());
    }
    Slot& slot = **fresh;
    slot.memory = memfd_create("vellmore-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (slot.memory < 0 || ftruncate(slot.memory, off_t(bytes)) != 0 || fcntl(slot.memory, F_ADD_SEALS, requiredSeals) != 0)
        return nullptr;
    slot.mapped.address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, slot.memory, 0);
    if (slot.mapped.address == MAP_FAILED)
        return nullptr;
    slot.mapped.length = bytes;
    return &slot;
}

bool Sender::send(const VideoFrame& frame)
{
    isWatched(); // takes the releases in
    if (m_socket < 0)
        return false;
    const int stride = frame.stride();
    const std::size_t bytes = std::size_t(stride) * std::size_t(frame.height());
    Slot* slot = freeSlot(bytes);
    if (!slot)
        return true; // the camera is behind: this frame is dropped
    std::memcpy(slot->mapped.address, frame.data(), bytes);

    Header header{.width = std::uint32_t(frame.width()),
        .height = std::uint32_t(frame.height()),
        .stride = std::uint32_t(stride),
        .slot = std::uint32_t(
            std::find_if(m_slots.begin(), m_slots.end(), [&](const auto& s) { return s.get() == slot; }) - m_slots.begin()),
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
    std::memcpy(CMSG_DATA(rights), &slot->memory, sizeof slot->memory);
    const ssize_t sent = sendmsg(m_socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent == ssize_t(sizeof header))
        slot->isLent = true;
    else if (sent < 0 && errno != EAGAIN && errno != EINTR && errno != ENOBUFS)
        close();
    return m_socket >= 0;
}

// The socket, shared by the receiver and the pictures that still hold a slot, which say so when they go.
struct Receiver::Channel {
    std::mutex lock;
    int socket = -1;

    void release(std::uint32_t slot)
    {
        const std::scoped_lock guard(lock);
        if (socket >= 0)
            sendMessage(socket, releaseMessage, char(slot));
    }
};

struct Receiver::Mapping {
    dev_t device = 0;
    ino_t inode = 0;
    Mapped mapped;
};

namespace {

// Lets the sender have its slot back once the last user of the picture is done with it.
struct Hold {
    std::shared_ptr<const void> mapping;
    std::function<void()> release;

    Hold() = default;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold()
    {
        if (release)
            release();
    }
};

} // namespace

Receiver::Receiver(int socket)
    : m_channel(std::make_shared<Channel>())
{
    m_channel->socket = socket;
}

Receiver::~Receiver()
{
    const std::scoped_lock guard(m_channel->lock);
    if (m_channel->socket >= 0)
        ::close(m_channel->socket);
    m_channel->socket = -1;
}

int Receiver::socket() const
{
    return m_channel->socket;
}

bool Receiver::tellWatched(bool watched)
{
    const std::scoped_lock guard(m_channel->lock);
    return m_channel->socket >= 0 && sendMessage(m_channel->socket, watchedMessage, watched ? 1 : 0);
}

Received Receiver::receive()
{
    const int socket = m_channel->socket;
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
    struct Closer {
        std::vector<int>& descriptors;
        ~Closer()
        {
            for (const int descriptor : descriptors)
                ::close(descriptor);
        }
    } closer{descriptors};

    if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || count != ssize_t(sizeof header))
        return refuse("a message of " + std::to_string(count) + " bytes");
    if (header.magic != Header::magicValue || header.version != Header::currentVersion)
        return refuse("an unknown message");
    if (descriptors.size() != 1)
        return refuse(std::to_string(descriptors.size()) + " descriptors");
    if (header.slot >= Header::slots)
        return refuse("slot " + std::to_string(header.slot));
    if (header.width == 0 || header.height == 0 || header.width > largestSide || header.height > largestSide)
        return refuse("a size of " + std::to_string(header.width) + "x" + std::to_string(header.height));
    if (header.stride < header.width * 4 || header.stride % 4 != 0 || header.stride > largestSide * 8)
        return refuse("a stride of " + std::to_string(header.stride));
    if (header.bytes < std::uint64_t(header.stride) * header.height)
        return refuse("a frame of " + std::to_string(header.bytes) + " bytes");

    const int memory = descriptors.front();
    struct stat status {};
    const int seals = fcntl(memory, F_GET_SEALS);
    if (fstat(memory, &status) != 0 || !S_ISREG(status.st_mode) || seals < 0
        || (unsigned(seals) & requiredSeals) != requiredSeals)
        return refuse("memory that is not sealed");
    if (std::uint64_t(status.st_size) != header.bytes)
        return refuse("memory of " + std::to_string(status.st_size) + " bytes for " + std::to_string(header.bytes));

    std::shared_ptr<Mapping>& mapping = m_mappings[header.slot];
    if (!mapping || mapping->device != status.st_dev || mapping->inode != status.st_ino
        || mapping->mapped.length != header.bytes) {
        mapping = std::make_shared<Mapping>();
        mapping->device = status.st_dev;
        mapping->inode = status.st_ino;
        mapping->mapped.length = std::size_t(header.bytes);
        mapping->mapped.address = mmap(nullptr, mapping->mapped.length, PROT_READ, MAP_SHARED, memory, 0);
        if (mapping->mapped.address == MAP_FAILED) {
            mapping.reset();
            return refuse("memory that cannot be mapped");
        }
    }
    auto hold = std::make_shared<Hold>();
    hold->mapping = mapping;
    hold->release = [channel = m_channel, slot = header.slot] { channel->release(slot); };
    Picture picture{.size = QSize(int(header.width), int(header.height)),
        .stride = int(header.stride),
        .pixels = static_cast<const std::uint8_t*>(mapping->mapped.address),
        .time = header.time,
        .hold = std::move(hold)};
    return {.receipt = Receipt::frame, .picture = std::move(picture)};
}

} // namespace vellmore::framewire
