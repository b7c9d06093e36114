// One tick of the render loop: renders each canvas format that somebody needs, and hands it to the windows, streams, recorder,
// replay buffers and virtual camera. Render thread; none of those makes it wait.
#pragma once

#include "compositor/FrameInputs.h"
#include "engine/StudioEngine.h"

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
    void renderFormat(CanvasFormat format, const State& state, const FrameInputs& inputs, HostTime pts) const;

    StudioEngine& m_engine;
};

} // namespace vellmore
