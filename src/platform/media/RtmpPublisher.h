// One RTMP or RTMPS connection with its encoders, from the handshake to its loss. The owner lends it a thread for
// connect() and transmit(), and it has one of its own for encoding; the other members are for any thread and never wait.
#pragma once

#include "base/AudioBlock.h"
#include "base/VideoFrame.h"
#include "platform/media/Encoding.h"

#include <memory>
#include <optional>

namespace vellmore::media {

struct RtmpLink {
    double connectSeconds = 15; // for the handshake, the connect request and the publish request together
    double stallSeconds = 10; // a server that takes nothing for this long is lost
    double closeSeconds = 1.5;
    QString trustedCertificates; // a PEM file to trust in place of the system's authorities
};

class RtmpPublisher {
public:
    struct Settings {
        QString server;
        QString key;
        VideoEncoding video;
        int soundBitRate = 0;
        bool adaptive = false;
        RtmpLink link;
    };
    enum class Refusal { timedOut, unusableAddress, other };
    struct Report {
        std::int64_t bytesPerSecond = 0;
        bool congested = false;
    };

    explicit RtmpPublisher(Settings settings);
    ~RtmpPublisher();

    // Nothing once the server has accepted the key.
    std::optional<Refusal> connect();
    // After connect(): sends until the connection is lost or interrupted, then closes it.
    void transmit();
    // Makes either of the two return soon.
    void interrupt();

    // Ignored unless connected. A second of frames may wait; false when the oldest had to make room.
    [[nodiscard]] bool push(Frame frame);
    // Ignored too when earlier than the first frame.
    void push(Sound block, HostTime time);

    Report report() const;

private:
    class Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace vellmore::media
