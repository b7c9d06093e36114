// The frames of one camera or one shared screen. Each stream has a connection and a thread of its own, on which it converts
// its pictures, so that a 4K camera holds up neither sound nor another camera. Made and destroyed on any other thread.
#pragma once

#include "platform/devices/RawPicture.h"

#include <optional>

namespace vellmore {

struct CameraDevice;

struct VideoMode {
    PixelEncoding encoding = PixelEncoding::yuy2;
    QSize size;
    std::uint32_t frames = 0; // per `seconds`; 0 when the rate varies
    std::uint32_t seconds = 1;

    double rate() const { return seconds == 0 ? 0 : double(frames) / seconds; }
    QString description() const; // "1920x1080 MJPEG 30 i/s"
    bool operator==(const VideoMode&) const = default;
};

class VideoStream {
public:
    // Called on the stream's thread; none runs once the stream is destroyed.
    struct Callbacks {
        std::function<void(const VideoMode&)> onMode;
        std::function<void(Frame)> onFrame;
        // Final: make a new stream. The code is an errno value: ENOTSUP when no format suits, 0 when none is known.
        std::function<void(int code)> onEnded;
    };
    // Picks one of a camera's modes, of which there is at least one. A camera that is already in use keeps the mode it has.
    using ChooseMode = std::function<VideoMode(const std::vector<VideoMode>&)>;

    // `sendsBT709` applies to high-definition pictures that do not name their matrix.
    VideoStream(const CameraDevice& camera, bool sendsBT709, ChooseMode choose, Callbacks callbacks);
    // A screen, over the socket that the desktop portal handed out, which is duplicated.
    VideoStream(int socket, std::uint32_t node, int fps, Callbacks callbacks);
    ~VideoStream();

private:
    class Link;
    std::unique_ptr<Link> m_link;
};

} // namespace vellmore
