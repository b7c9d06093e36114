// The camera that other applications open: a PipeWire video source named "Vellmore Live Camera", in 1920x1080 or 1080x1920
// at 30 or 60 frames a second, and the loopback device of that name where the user has made one. Each tick it sends the
// newest picture from the studio, fitted with black bars, or the waiting card when that picture is more than a second old.
// Nothing ticks while nobody watches.
#pragma once

#include "platform/devices/FrameWire.h"

#include <QImage>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vellmore::camera {

inline constexpr const char* cameraName = "Vellmore Live Camera";
inline constexpr std::array<QSize, 2> frameSizes{QSize(1920, 1080), QSize(1080, 1920)};
inline constexpr std::int64_t freshness = 999'999'999; // ns

// Whether a picture received at `received` is still shown at `now`.
inline bool isFresh(std::int64_t received, std::int64_t now)
{
    return std::uint64_t(now) - std::uint64_t(received) <= std::uint64_t(freshness);
}
// The rate served for a rate that a viewer asks for.
inline int servedRate(double framesPerSecond)
{
    return framesPerSecond > 45 ? 60 : 30;
}

class CameraDevice {
public:
    struct Options {
        std::array<QImage, 2> cards; // the waiting card of each size
        std::string loopbackDevice; // empty when there is none
    };

    // `onWatched` says, on the loop thread, when the first viewer comes or the last goes.
    CameraDevice(Options options, std::function<void(bool)> onWatched);
    ~CameraDevice();

    // Any thread. The pictures are kept by reference, never copied.
    void store(framewire::Picture picture);
    void forget();
    bool isWatched() const { return m_isWatched.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::atomic<bool> m_isWatched = false;
};

} // namespace vellmore::camera
