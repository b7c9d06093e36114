// One camera slot: it finds the device, opens it in the format that suits the frame rate, and keeps it open through stalls
// and replugs. Main thread, unless a member says otherwise.
#pragma once

#include "base/VideoFrame.h"

#include <optional>

namespace vellmore {

struct CameraInfo {
    QString id;
    QString name;

    bool operator==(const CameraInfo&) const = default;
};

class CameraCapture {
public:
    // The identifier that stands for whichever capture card is connected.
    static inline const QString anyCaptureCard = QStringLiteral("capture-card");

    // The connected cameras, without the virtual ones. These four may be called on any thread.
    static std::vector<CameraInfo> cameras();
    // The connected camera that start() would open for this identifier.
    static std::optional<CameraInfo> resolve(const std::optional<QString>& cameraID);
    static bool isCaptureCard(const QString& id, const QString& name);
    // Whether two identifiers have the same USB vendor and product.
    static bool sameModel(const QString& a, const QString& b);

    explicit CameraCapture(Scheduler& scheduler = Scheduler::main());
    ~CameraCapture();

    // Without an identifier: the built-in camera, else the first. Failures come through `onState`, and mend by themselves.
    void start(const std::optional<QString>& cameraID, int fps);
    void stop();

    // Any thread; none of these waits for the camera.
    Frame latestFrame() const;
    int takeFrameCount();
    QString formatInfo() const;

    // Called on the camera's own thread, once each new frame has become `latestFrame`. The handler before it is no longer
    // running when this returns.
    void setOnFrame(std::function<void()> onFrame);
    // Why there is no picture, or nothing once there is one. Called from the main loop, when that changes.
    std::function<void(const std::optional<QString>&)> onState;

private:
    struct Session;
    std::unique_ptr<Session> m_session;
};

// Tells the main thread, for as long as it lives, that cameras came or went.
class CameraHotPlug {
public:
    explicit CameraHotPlug(std::function<void(bool oneWasConnected)> onChange);
    ~CameraHotPlug();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vellmore
