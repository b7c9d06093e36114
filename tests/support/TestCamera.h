// A camera for tests on the private desktop: a real PipeWire video source, of one colour, plugged in for as long as it lives.
#pragma once

#include "support/Support.h"

#include <QRgb>

namespace vellmore::test {

class TestCamera : public ChildProcess {
public:
    struct Options {
        QString name = "Webcam";
        QRgb colour = 0xffc86432;
        QString format = "YUY2"; // one of GStreamer's raw formats, or "MJPEG"
        QString node = {}; // stands for the socket; by default, the name
        int usbVendor = 0;
        bool losesFrames = false; // four in five, while still announcing its full rate
    };

    explicit TestCamera(const Options& options)
        : ChildProcess("gst-launch-1.0", pipeline(options), {{"PIPEWIRE_PROPS", properties(options)}})
    {
    }

private:
    static QString properties(const Options& options)
    {
        const QString node = options.node.isEmpty() ? QString(options.name).remove(' ') : options.node;
        return QString("{ media.class=Video/Source media.role=Camera node.name=%1 node.description=\"%2\" "
                       "device.vendor.id=%3 device.product.id=1 }")
            .arg(node, options.name)
            .arg(options.usbVendor);
    }

    static QStringList pipeline(const Options& options)
    {
        const bool isJpeg = options.format == "MJPEG";
        QString caps = "video/x-raw,width=640,height=360,framerate=30/1,format=" + (isJpeg ? "Y42B" : options.format);
        if (!options.format.contains("GB") && !options.format.contains("BG"))
            caps += isJpeg ? ",colorimetry=1:4:0:0" : ",colorimetry=bt601";
        QStringList words{"-q", "videotestsrc", "is-live=true", "pattern=solid-color",
            QString("foreground-color=%1").arg(options.colour), "!", "video/x-raw,format=BGRA", "!", "videoconvert", "!", caps,
            "!"};
        if (isJpeg)
            words << "jpegenc"
                  << "!";
        return words << "identity"
                     << "drop-allocation=true" << QString("drop-probability=%1").arg(options.losesFrames ? 0.8 : 0) << "!"
                     << "pipewiresink"
                     << "mode=provide";
    }
};

} // namespace vellmore::test
