// The waits between attempts to reach a platform again: short at first, so that a brief cut heals at once, then longer
// each time, so that a long outage costs the platform and the machine little. Plain value.
#pragma once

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

} // namespace vellmore
