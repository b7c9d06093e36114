// A one-frame mailbox between the render thread and the views that show its picture. A view that is slow, hidden or frozen
// only misses frames.
#pragma once

#include "base/Published.h"
#include "base/VideoFrame.h"

namespace vellmore {

class DisplayLayer {
public:
    // Any thread. Replaces the frame that the main thread has not taken yet.
    void enqueue(Frame frame);
    // Main thread; a binding that reads it follows the picture. Null before the first frame.
    const Frame& frame() const { return m_state->shown(); }

private:
    struct State {
        std::mutex mutex;
        Frame waiting;
        bool posted = false;
        Published<Frame> shown;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace vellmore
