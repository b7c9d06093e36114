// What to tell the user, and where to send them, when the system refuses a device. Main thread.
#pragma once

#include <QString>

namespace vellmore {

class DevicePermission {
public:
    static const DevicePermission camera;
    static const DevicePermission microphone;

    QString deniedMessage() const;
    void openSettings() const;

private:
    enum class Device { camera, microphone };

    constexpr explicit DevicePermission(Device device)
        : m_device(device)
    {
    }

    Device m_device;
};

// The recording of other applications' sound.
namespace AudioCapturePermission {
void openSettings();
}

} // namespace vellmore
