#include "base/DisplayLayer.h"

#include "base/MainThread.h"

namespace vellmore {

void DisplayLayer::enqueue(Frame frame)
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->waiting.swap(frame);
        if (std::exchange(m_state->posted, true))
            return;
    }
    postToMain([weak = std::weak_ptr(m_state)] {
        const auto state = weak.lock();
        if (!state)
            return;
        std::unique_lock lock(state->mutex);
        Frame newest = std::move(state->waiting);
        state->posted = false;
        lock.unlock();
        state->shown = std::move(newest);
    });
}

} // namespace vellmore
