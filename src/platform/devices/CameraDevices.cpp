#include "platform/devices/CameraDevices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <unistd.h>

namespace vellmore {
namespace {

QString textOf(const pipewire::Node& node, const char* key)
{
    return QString::fromStdString(node.property(key));
}

// An attribute of the USB interface behind a node, or with "../" of its device. Empty for any other kind of camera.
QString usbAttribute(const pipewire::Node& node, const char* name)
{
    const QString device = textOf(node, "api.v4l2.path").section('/', -1);
    QFile file("/sys/class/video4linux/" + device + "/device/" + name);
    return !device.isEmpty() && file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

std::optional<UsbModel> modelOf(const pipewire::Node& node)
{
    const auto number = [&](const char* attribute, const char* key) {
        const QString known = usbAttribute(node, attribute);
        return known.isEmpty() ? textOf(node, key).toUShort(nullptr, 0) : known.toUShort(nullptr, 16);
    };
    UsbModel model{number("../idVendor", "device.vendor.id"), number("../idProduct", "device.product.id")};
    if (model.vendor == 0) { // libcamera ends the path of a USB camera with "vvvv:pppp".
        const QStringList words = textOf(node, "api.libcamera.path").section('-', -1).split(':');
        if (words.size() == 2)
            model = {words[0].toUShort(nullptr, 16), words[1].toUShort(nullptr, 16)};
    }
    return model.vendor == 0 ? std::nullopt : std::optional(model);
}

// Cheap cameras of one model share a serial number; then only the socket, which the node's name tells, sets them apart.
QString identifierOf(const pipewire::Node& node, const std::vector<CameraDevice>& others)
{
    const QString nodeName = QString::fromStdString(node.name());
    const auto model = modelOf(node);
    if (!model)
        return nodeName;
    const QString prefix = QString::asprintf("usb:%04x:%04x:", model->vendor, model->product);
    const QString serial = usbAttribute(node, "../serial");
    const QString bySerial = prefix + serial + '.' + usbAttribute(node, "bInterfaceNumber");
    const bool isTaken = std::ranges::find(others, bySerial, &CameraDevice::id) != others.end();
    return serial.isEmpty() || isTaken ? prefix + nodeName : bySerial;
}

// Shared screens are video sources too.
bool isCamera(const pipewire::Node& node)
{
    return node.mediaClass() == "Video/Source"
        && (node.property("media.role") == "Camera" || !node.property("device.api").empty());
}

bool isLibcameraDouble(const pipewire::Node& node, const pipewire::Graph& graph)
{
    const auto isKernelTwin = [&](const pipewire::Node& other) {
        return isCamera(other) && other.property("device.api") == "v4l2" && modelOf(other) == modelOf(node);
    };
    return node.property("device.api") == "libcamera" && modelOf(node) && std::ranges::any_of(graph.nodes, isKernelTwin);
}

bool isBuiltIn(const pipewire::Node& node, const QString& name)
{
    static const QRegularExpression words(
        "integrated|int[ée]gr[ée]|built-?in|internal|facetime", QRegularExpression::CaseInsensitiveOption);
    return usbAttribute(node, "../removable") == "fixed" || node.property("api.libcamera.location") == "front"
        || name.contains(words);
}

} // namespace

std::optional<UsbModel> UsbModel::of(const QString& cameraID)
{
    static const QRegularExpression forms("^(?|usb:([0-9a-f]{4}):([0-9a-f]{4}):.*|0x[0-9a-f]+([0-9a-f]{4})([0-9a-f]{4}))$",
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = forms.match(cameraID);
    if (!match.hasMatch())
        return {};
    return UsbModel{match.captured(1).toUShort(nullptr, 16), match.captured(2).toUShort(nullptr, 16)};
}

std::vector<CameraDevice> cameraDevices(const pipewire::Graph& graph)
{
    std::vector<CameraDevice> devices;
    for (const pipewire::Node& node : graph.nodes) {
        if (!isCamera(node) || isLibcameraDouble(node, graph))
            continue;
        const auto port =
            std::ranges::find_if(graph.ports, [&](const auto& each) { return each.node == node.id && each.isOutput; });
        if (port == graph.ports.end())
            continue;
        const QString name = QString::fromStdString(node.description()).remove(" (V4L2)");
        devices.push_back({identifierOf(node, devices), name, isBuiltIn(node, name), graph.generation, node.serial, port->id});
    }
    return devices;
}

bool areCamerasForbidden()
{
    const QStringList nodes = QDir("/dev").entryList({"video*"}, QDir::System);
    const auto canOpen = [](const QString& node) { return access(QFile::encodeName("/dev/" + node), R_OK | W_OK) == 0; };
    return !nodes.isEmpty() && std::ranges::none_of(nodes, canOpen);
}

} // namespace vellmore
