// The wire between the studio and the camera program: a sequenced-packet Unix socket in the user's runtime folder. The
// studio sends each frame as a small header with one memfd attached, sealed so that its size is fixed. It has a few of
// them, and writes into one only once the camera has said that it let go of it; the camera says so, and whenever somebody
// starts or stops watching, in two-byte messages. Both ends are non-blocking. Any thread, one at a time per object.
#pragma once

#include "base/VideoFrame.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vellmore::framewire {

// "$XDG_RUNTIME_DIR/vellmore-live-camera", or under /tmp when the desktop gives no runtime folder.
std::string socketPath();

struct Header {
    static constexpr std::uint32_t magicValue = 0x46434c56; // "VLCF"
    static constexpr std::uint32_t currentVersion = 1;
    static constexpr std::uint32_t slots = 3;

    std::uint32_t magic = magicValue;
    std::uint32_t version = currentVersion;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    std::uint32_t slot = 0; // which of the sender's memories; below `slots`
    std::uint64_t bytes = 0; // what the memfd holds
    std::int64_t time = 0; // when the frame was rendered, in ns of CLOCK_MONOTONIC
};

// A frame that came over the wire: premultiplied BGRA, top row first, mapped read-only from its sealed memfd.
struct Picture {
    QSize size;
    int stride = 0;
    const std::uint8_t* pixels = nullptr;
    std::int64_t time = 0;
    std::shared_ptr<const void> hold; // keeps the pixels mapped, and the sender off them
};

// The studio's end.
class Sender {
public:
    // Null when nothing listens at `path`, or when its listener is not the camera program run by this user.
    static std::unique_ptr<Sender> connect(const std::string& path, const std::string& cameraExecutable);
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Never waits: a frame the camera has no room for is dropped. False once the camera has gone.
    bool send(const VideoFrame& frame);
    // Whether the camera has a viewer, as it last said. Reads what it said since the last call.
    bool isWatched();
    bool isConnected() const { return m_socket >= 0; }
    int peerProcess() const { return m_peer; }

private:
    struct Slot;

    Sender(int socket, int peer);
    void close();
    Slot* freeSlot(std::size_t bytes);

    int m_socket = -1;
    int m_peer = 0;
    bool m_isWatched = false;
    std::vector<std::unique_ptr<Slot>> m_slots;
};

// What the camera makes of one readable socket.
enum class Receipt { frame, nothing, closed, refused };

struct Received {
    Receipt receipt = Receipt::nothing;
    std::optional<Picture> picture;
    std::string why; // for the log, when refused
};

// The camera's end of one sender's socket, which it owns. Its pictures may outlive it.
class Receiver {
public:
    explicit Receiver(int socket);
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    int socket() const;
    // Reads one message. A frame whose header, size, stride, attached memory or seals are wrong is refused: the caller
    // closes that sender.
    Received receive();
    // Tells the sender whether to send. False when it has gone.
    bool tellWatched(bool watched);

private:
    struct Channel;
    struct Mapping;
    std::shared_ptr<Channel> m_channel;
    std::array<std::shared_ptr<Mapping>, Header::slots> m_mappings;
};

// The peer's process, when it is run by this user and its executable is `executable` (compared after resolving links).
// Else 0, with the reason in `why`; a peer that cannot be identified is refused.
int checkPeer(int socket, const std::string& executable, std::string* why = nullptr);

// The executable of a process, links resolved; empty when it cannot be read.
std::string executableOf(int process);

} // namespace vellmore::framewire
