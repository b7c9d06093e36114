#include "base/VideoFrame.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>

namespace vellmore {
namespace {

class BytePool {
public:
    std::uint8_t* take(std::size_t size)
    {
        trim();
        {
            // The most recently returned first: it is the warmest, and lets a surplus grow old.
            const std::lock_guard lock(m_mutex);
            const auto found = std::find_if(m_idle.rbegin(), m_idle.rend(), [&](const Idle& idle) { return idle.size == size; });
            if (found != m_idle.rend()) {
                std::uint8_t* bytes = found->bytes;
                m_idleBytes -= size;
                m_idle.erase(std::next(found).base());
                return bytes;
            }
        }
        // One spare line, since vector code may read a little past the last pixel.
        return static_cast<std::uint8_t*>(operator new(size + 64, alignment));
    }

    void giveBack(std::uint8_t* bytes, std::size_t size)
    {
        const std::lock_guard lock(m_mutex);
        m_idle.push_back({bytes, size, hostTime()});
        m_idleBytes += size;
    }

    void trim()
    {
        while (std::uint8_t* bytes = takeSurplus())
            operator delete(bytes, alignment);
    }

private:
    static constexpr std::align_val_t alignment{64};
    static constexpr HostTime longestIdle = 3 * hostTicksPerSecond;
    static constexpr std::size_t mostIdleBytes = 384 << 20;

    struct Idle {
        std::uint8_t* bytes;
        std::size_t size;
        HostTime since;
    };

    std::uint8_t* takeSurplus()
    {
        const std::lock_guard lock(m_mutex);
        if (m_idle.empty() || (m_idleBytes <= mostIdleBytes && hostTime() - m_idle.front().since < longestIdle))
            return nullptr;
        const Idle oldest = m_idle.front();
        m_idle.pop_front();
        m_idleBytes -= oldest.size;
        return oldest.bytes;
    }

    std::mutex m_mutex;
    std::deque<Idle> m_idle;
    std::size_t m_idleBytes = 0;
};

BytePool& pool()
{
    // Never destroyed: frames in other static objects come back while the process ends.
    static auto* instance = new BytePool;
    return *instance;
}

std::atomic<std::uint64_t> lastSerial;

} // namespace

std::shared_ptr<std::uint8_t> pooledBytes(std::size_t size)
{
    return {pool().take(size), [size](std::uint8_t* bytes) { pool().giveBack(bytes, size); }};
}

void trimPooledBytes()
{
    pool().trim();
}

VideoFrame::VideoFrame(QSize size, std::uint64_t serial, std::shared_ptr<std::uint8_t> pixels, std::shared_ptr<Derived> derived)
    : m_size(size)
    , m_serial(serial)
    , m_pixels(pixels ? std::move(pixels) : pooledBytes(std::size_t(stride()) * height()))
    , m_derived(std::move(derived))
{
}

std::shared_ptr<VideoFrame> VideoFrame::make(int width, int height)
{
    if (std::min(width, height) <= 0 || std::max(width, height) > largestSide)
        return nullptr;
    return std::shared_ptr<VideoFrame>(new VideoFrame({width, height}, ++lastSerial, nullptr, std::make_shared<Derived>()));
}

std::shared_ptr<VideoFrame> VideoFrame::withSamePixels() const
{
    const std::shared_ptr<VideoFrame> frame(new VideoFrame(m_size, m_serial, m_pixels, m_derived));
    frame->opaque = opaque;
    return frame;
}

std::shared_ptr<const void> VideoFrame::derived(
    std::uint64_t key, const std::function<std::shared_ptr<const void>()>& derive) const
{
    const std::lock_guard lock(m_derived->mutex);
    for (const auto& [known, result] : m_derived->results) {
        if (known == key)
            return result;
    }
    return m_derived->results.emplace_back(key, derive()).second;
}

} // namespace vellmore
