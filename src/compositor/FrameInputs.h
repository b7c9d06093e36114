// The video that one tick of the render loop offers to the compositor. A null frame means that there is none yet.
// Render thread.
#pragma once

#include "base/VideoFrame.h"
#include "model/SceneElements.h"

namespace vellmore {

struct FrameInputs {
    Frame camera{};
    Frame camera2{};
    Frame camera3{};
    std::function<Frame(const ScreenSource&)> screen = [](const ScreenSource&) { return Frame(); };
    bool cameraHidden = false;
    /// By the `file` of an overlay.
    std::function<Frame(const QString&)> videoFrame = [](const QString&) { return Frame(); };
    /// By the `id` of a web element.
    std::function<Frame(const Uuid&)> browserImage = [](const Uuid&) { return Frame(); };
};

} // namespace vellmore
