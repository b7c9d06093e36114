// Getting back to the main thread, and making sure that a late callback finds its owner alive.
#pragma once

#include <functional>
#include <memory>

namespace vellmore {

// Runs `call` at a later turn of the main loop. Any thread.
void postToMain(std::function<void()> call);

// A member of an object that lives on the main thread. What it wraps does nothing once that object is gone.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // Drops everything wrapped so far: the way to ignore the results of superseded work.
    void renew() { m_token = std::make_shared<char>(); }

    // For a callback that arrives on the main thread.
    template <typename Call>
    auto guard(Call call) const
    {
        return [alive = std::weak_ptr(m_token), call = std::move(call)](auto&&... arguments) {
            if (!alive.expired())
                call(std::forward<decltype(arguments)>(arguments)...);
        };
    }

    // For a callback that arrives on any thread: its arguments are copied, and `call` runs later on the main thread.
    template <typename Call>
    auto onMain(Call call) const
    {
        return [guarded = guard(std::move(call))](auto... arguments) { postToMain([=] { guarded(arguments...); }); };
    }

    void post(std::function<void()> call) const { postToMain(guard(std::move(call))); }

private:
    std::shared_ptr<char> m_token = std::make_shared<char>();
};

} // namespace vellmore
