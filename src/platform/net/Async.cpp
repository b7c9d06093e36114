#include "platform/net/Async.h"

#include <utility>

namespace vellmore {

void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw Cancelled{};
}

void TaskScope::cancel()
{
    std::exchange(m_source, std::stop_source{}).request_stop();
}

std::stop_token TaskScope::restart()
{
    cancel();
    return token();
}

Pause::Pause(std::stop_token stop)
    : m_stop(std::move(stop))
{
}

void Pause::resume()
{
    m_resumed = true;
    // The coroutine owns this object and may destroy it before the call returns.
    if (const auto waiting = std::exchange(m_waiting, nullptr))
        waiting.resume();
}

bool Pause::Awaiter::await_ready() const noexcept
{
    return pause->m_resumed || pause->m_stop.stop_requested();
}

void Pause::Awaiter::await_suspend(std::coroutine_handle<> waiting) const noexcept
{
    pause->m_waiting = waiting;
    pause->m_onStop.emplace(pause->m_stop, [pause = pause] { pause->resume(); });
}

void Pause::Awaiter::await_resume() const
{
    throwIfStopped(pause->m_stop);
}

} // namespace vellmore
