// The waits between attempts to reach a platform again: short at first, so that a brief cut heals at once, then longer
// each time, so that a long outage costs the platform and the machine little. Main thread.
#pragma once

#include "accounts/SignIn.h"
#include "platform/net/Fetch.h"

#include <algorithm>

namespace vellmore {

class Backoff {
public:
    static constexpr double firstSeconds = 5;
    static constexpr double longestSeconds = 300;

    double next()
    {
        const double delay = m_next;
        m_next = std::min(m_next * 2, longestSeconds);
        return delay;
    }
    // After a connection that proved to work.
    void reset() { m_next = firstSeconds; }

private:
    double m_next = firstSeconds;
};

// Waits out the next delay after an attempt that may work later. After no answer at all, another server that answers
// means that the network is back; a service that answered it is down is not asked again any sooner.
inline Task<> waitBeforeRetrying(Scheduler& scheduler, Backoff& backoff, const TwitchError& failure, std::stop_token stop)
{
    if (failure.status == 0)
        co_await net::sleepUntilAnswered(scheduler, backoff.next(), stop);
    else
        co_await net::sleep(scheduler, backoff.next(), stop);
}

} // namespace vellmore
