// A one-frame mailbox between the render thread and the views that show its picture. A view that is slow, hidden or frozen
// only misses frames.
#pragma once

#include "base/Published.h"
#include "base/VideoFrame.h"

#include <QSize>

namespace vellmore {

class DisplayLayer {
public:
    // The latest picture, and the same picture made at the size of the view, when the renderer could.
    struct Pictures {
        Frame frame;
        Frame fitted;
        bool operator==(const Pictures&) const = default;
    };

    // Any thread. Replaces the pictures that the main thread has not taken yet. `fitted` shows `frame` whole, its aspect
    // kept, on black, at `viewSize()`; null when there is none.
    void enqueue(Frame frame, Frame fitted = nullptr);
    // Main thread; a binding that reads them follows the picture. Null before the first frame.
    const Frame& frame() const { return m_state->shown().frame; }
    const Pictures& pictures() const { return m_state->shown(); }

    // Main thread: what the one view that shows the layer paints, in device pixels; empty while none is shown.
    void setViewSize(QSize size);
    // Any thread.
    QSize viewSize() const;
    // Any thread: whether the main thread has yet to take the pictures enqueued last.
    bool isWaiting() const;

private:
    struct State {
        mutable std::mutex mutex;
        Pictures waiting;
        bool posted = false;
        QSize viewSize;
        Published<Pictures> shown;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace vellmore
