// The cameras among PipeWire's nodes, under identifiers that outlast a replug and a restart. Any thread.
#pragma once

#include "platform/devices/PipeWire.h"

#include <QString>

#include <optional>

namespace vellmore {

struct UsbModel {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;

    // From "usb:vvvv:pppp:…", or from the "0x…vvvvpppp" that settings made on other systems hold.
    static std::optional<UsbModel> of(const QString& cameraID);
    bool operator==(const UsbModel&) const = default;
};

struct CameraDevice {
    QString id; // "usb:<vendor>:<product>:<serial number or socket>", or the node's name
    QString name;
    bool isBuiltIn = false;
    // These change each time the camera or the server comes back.
    int generation = 0;
    std::uint64_t serial = 0;
    std::uint32_t port = 0;
};

std::vector<CameraDevice> cameraDevices(const pipewire::Graph& graph);

// Whether the machine has cameras and the user may open none of them, in which case PipeWire does not list them either.
bool areCamerasForbidden();

} // namespace vellmore
