#include "base/DisplayLayer.h"

#include "base/MainThread.h"

namespace vellmore {

void DisplayLayer::enqueue(Frame frame, Frame fitted)
{
    Pictures pictures{std::move(frame), std::move(fitted)};
    {
        const std::lock_guard lock(m_state->mutex);
        std::swap(m_state->waiting, pictures);
        if (std::exchange(m_state->posted, true))
            return;
    }
    postToMain([weak = std::weak_ptr(m_state)] {
        const auto state = weak.lock();
        if (!state)
            return;
        std::unique_lock lock(state->mutex);
        Pictures newest = std::move(state->waiting);
        state->posted = false;
        lock.unlock();
        state->shown = std::move(newest);
    });
}

void DisplayLayer::setViewSize(QSize size)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->viewSize = size;
}

QSize DisplayLayer::viewSize() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->viewSize;
}

bool DisplayLayer::isWaiting() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->posted;
}

} // namespace vellmore
