// One tick of the render loop: renders each canvas format that somebody needs, and hands it to the windows, streams, recorder,
// replay buffers and virtual camera. Render thread; none of those makes it wait.
#pragma once

#include "compositor/FrameInputs.h"
#include "engine/StudioEngine.h"

#include <map>

namespace vellmore {

class ProgramOutput {
public:
    // Of the engine it uses only `shared`, the display layers and the components, all of which are safe on any thread.
    explicit ProgramOutput(StudioEngine& engine)
        : m_engine(engine)
    {
    }

    // Gives the frame of camera 1 that it used.
    Frame renderFrame() const;

private:
    using State = StudioEngine::Shared::State;

    FrameInputs latestInputs(bool cameraHidden) const;
    // Gives the picture that went out, null when none could be made.
    Frame renderFormat(CanvasFormat format, const State& state, const FrameInputs& inputs, HostTime pts) const;
    // Hands `frame` to a window, made at the size of the view that shows it, if one does.
    void show(DisplayLayer& layer, const Frame& frame) const;

    // For each layer, the picture last made at its view's size, and the serial of the frame that it was made from. Render
    // thread only.
    struct Fitting {
        std::uint64_t serial = 0;
        Frame fitted;
    };

    StudioEngine& m_engine;
    std::shared_ptr<std::map<const DisplayLayer*, Fitting>> m_fittings =
        std::make_shared<std::map<const DisplayLayer*, Fitting>>();
};

} // namespace vellmore
