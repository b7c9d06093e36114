// Coroutines for chains of requests and waits. Everything here runs on the main thread.
//
// A chain carries a stop token. Stopping it throws `Cancelled` out of the wait in progress, at
// once, so the chain unwinds without running another step: a coroutine that only catches its own
// errors can never touch an owner that is gone, nor deliver a result that nobody wants any more.
//
// GCC 12 miscompiles braced aggregates, lambdas and conditions inside a `co_await` expression. Name
// the arguments first, and store the result before testing it. Take parameters by value.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stop_token>

namespace vellmore {

// Starts at once, and runs on when the caller drops it.
template <typename T = void>
using Task = QCoro::Task<T>;

struct Cancelled {};

void throwIfStopped(const std::stop_token& stop);

// Hands out the token of a group of chains, and stops them on demand or when it is destroyed.
class TaskScope {
public:
    TaskScope() = default;
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    ~TaskScope() { cancel(); }

    std::stop_token token() const { return m_source.get_token(); }
    // Stops every chain begun so far. Tokens taken afterwards are fresh.
    void cancel();
    // Cancels, and gives the token for the chain that takes over.
    std::stop_token restart();

private:
    std::stop_source m_source;
};

// Suspends one coroutine until a callback calls `resume()`, or until the token stops.
class Pause {
public:
    explicit Pause(std::stop_token stop);

    void resume();

    // A separate handle, because GCC copies what it awaits.
    struct Awaiter {
        Pause* pause;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiting) const noexcept;
        void await_resume() const;
    };
    Awaiter wait() { return {this}; }

private:
    std::stop_token m_stop;
    bool m_resumed = false;
    std::coroutine_handle<> m_waiting;
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
};

} // namespace vellmore
