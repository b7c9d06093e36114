// The decisions of a camera capture, apart from the device: which mode to ask for, and when to open it again. Any thread.
#pragma once

#include "platform/devices/VideoStream.h"

namespace vellmore {

// The mode best suited to `fps`, out of at least one. `isThrifty` spares the USB bus, for a camera that fell behind.
VideoMode bestCameraMode(const std::vector<VideoMode>& modes, int fps, bool isThrifty = false);

class CameraWatchdog {
public:
    enum class Verdict { fine, stalled, tooSlow };

    void cameraOpened(double now);
    // About once a second, with the frames that came since the last time.
    Verdict check(double now, int frames, double expectedRate);

    bool wantsThriftyMode() const { return m_repairs >= mostRepairs; }

private:
    // In dim light a webcam halves its rate whatever is done, and each repair freezes the picture for a moment.
    static constexpr int mostRepairs = 2;

    double m_lastCheck = 0;
    double m_lastFrame = 0;
    double m_lastGoodRate = 0;
    double m_lastBadRate = 0;
    bool m_hasDelivered = false;
    int m_repairs = 0;
};

} // namespace vellmore
