// A camera for tests on the private desktop: a real PipeWire video source, of one colour, plugged in for as long as it lives.
#pragma once

#include "support/Support.h"

#include <QCoreApplication>
#include <QRgb>

namespace vellmore::test {

class TestCamera : public ChildProcess {
public:
    struct Options {
        QString name = "Webcam";
        QRgb colour = 0xffc86432;
        QString format = "YUY2"; // YUY2, UYVY, NV12, I420, BGRx, RGBx or MJPEG
        QString node = {}; // stands for the socket; by default, the name
        int usbVendor = 0;
        bool losesFrames = false; // four in five, while still announcing its full rate
    };

    explicit TestCamera(const Options& options)
        : ChildProcess(QCoreApplication::applicationDirPath() + "/fake-camera", arguments(options))
    {
    }

private:
    static QStringList arguments(const Options& options)
    {
        const QString node = options.node.isEmpty() ? QString(options.name).remove(' ') : options.node;
        return {options.format, QString::number(options.colour), options.losesFrames ? "5" : "1", "node.name=" + node,
            "node.description=" + options.name, QString("device.vendor.id=%1").arg(options.usbVendor), "device.product.id=1"};
    }
};

} // namespace vellmore::test
