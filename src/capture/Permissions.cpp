#include "capture/Permissions.h"

#include "base/Text.h"
#include "platform/desktop/Workspace.h"

namespace vellmore {

const DevicePermission DevicePermission::camera{Device::camera};
const DevicePermission DevicePermission::microphone{Device::microphone};

QString DevicePermission::deniedMessage() const
{
    if (m_device == Device::camera)
        return L("macOS bloque la caméra pour Vellmore Live : autorise-la dans Réglages Système › Confidentialité et sécurité › "
                 "Caméra.");
    return L(
        "macOS bloque le micro pour Vellmore Live : autorise-le dans Réglages Système › Confidentialité et sécurité › Micro.");
}

void DevicePermission::openSettings() const
{
    desktop::openSystemSettings(m_device == Device::camera ? desktop::SettingsPane::privacy : desktop::SettingsPane::sound);
}

void AudioCapturePermission::openSettings()
{
    desktop::openSystemSettings(desktop::SettingsPane::sound);
}

} // namespace vellmore
