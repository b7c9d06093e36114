// The studio's end of the virtual camera. It sends the program to the camera program "Vellmore Live Camera" over its socket,
// or, when that one is not there, writes it into the loopback device of the outside "OBS Virtual Camera". start() and stop()
// are for the main thread; send() is for the render thread and never waits.
#pragma once

#include "base/VideoFrame.h"
#include "recording/CameraExtensionInstaller.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace vellmore {

class LoopbackWriter;
namespace framewire {
class Sender;
}

class VirtualCamera {
public:
    struct State {
        enum class Kind { unavailable, off, on };

        Kind kind = Kind::off;
        QString reason; // when unavailable

        static State unavailable(QString reason) { return {Kind::unavailable, std::move(reason)}; }
        bool operator==(const State&) const = default;
    };

    static const QString ownDeviceName;
    static const QString obsDeviceName;

    struct Options {
        CameraExtensionInstaller* installer = nullptr; // the shared one when null
        std::string socket; // the camera program's, by default
        std::string videoClassFolder = "/sys/class/video4linux";
    };

    VirtualCamera();
    explicit VirtualCamera(Options options);
    ~VirtualCamera();

    // Opens the camera program's socket or else the outside camera, and says what became of it.
    State start();
    void stop();
    // One program frame. Dropped while nobody watches, before start() and after stop().
    void send(const Frame& frame);

    State state() const;
    // Read by the render loop on every frame: the outside camera takes only landscape frames.
    bool usesOBS() const { return m_usesOBS.load(std::memory_order_relaxed); }

    // The name under which other applications see the camera: ours when it is running now, else the outside one's.
    static QString deviceName();
    // A portrait frame fitted into the landscape canvas, with black bars left and right.
    static Frame pillarbox(const Frame& portrait);

private:
    CameraExtensionInstaller& installer() const;

    Options m_options;
    mutable std::mutex m_lock;
    std::unique_ptr<framewire::Sender> m_sender;
    std::unique_ptr<LoopbackWriter> m_loopback;
    bool m_isStarted = false;
    State m_state;
    std::atomic<bool> m_usesOBS = false;
    HostTime m_lastReconnect = 0;
};

} // namespace vellmore
