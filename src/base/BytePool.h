// The memory behind frames and sound blocks: 64-byte aligned, uninitialised, and reused between requests of one size, since
// a fresh picture-sized block costs its pages' first touch. Any thread.
#pragma once

#include "base/Clock.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace vellmore {

class BytePool {
public:
    // What has lain unused this long is freed: long enough for the next frame or the next key frame's extra work to find its
    // block again, short enough that a burst of frames held for a slow encoder or line does not stay on.
    static constexpr HostTime longestIdle = hostTicksPerSecond;
    // Beyond this much, the oldest unused blocks are freed whatever their age.
    static constexpr std::size_t mostIdleBytes = 384 << 20;

    explicit BytePool(HostTime (*clock)() = hostTime)
        : m_clock(clock)
    {
    }
    ~BytePool();
    BytePool(const BytePool&) = delete;
    BytePool& operator=(const BytePool&) = delete;

    // Frees what has lain unused on its way.
    std::uint8_t* take(std::size_t size);
    void giveBack(std::uint8_t* bytes, std::size_t size);
    // Frees what has lain unused.
    void trim();
    std::size_t idleBytes() const;

private:
    struct Idle {
        std::uint8_t* bytes;
        std::size_t size;
        HostTime since;
    };

    std::uint8_t* takeSurplus();

    HostTime (*const m_clock)();
    mutable std::mutex m_mutex;
    std::deque<Idle> m_idle; // the oldest first
    std::size_t m_idleBytes = 0;
};

} // namespace vellmore
