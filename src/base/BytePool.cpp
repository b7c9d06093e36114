#include "base/BytePool.h"

#include <algorithm>
#include <new>

namespace vellmore {
namespace {

constexpr std::align_val_t alignment{64};

} // namespace

BytePool::~BytePool()
{
    for (const Idle& idle : m_idle)
        operator delete(idle.bytes, alignment);
}

std::uint8_t* BytePool::take(std::size_t size)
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

void BytePool::giveBack(std::uint8_t* bytes, std::size_t size)
{
    const std::lock_guard lock(m_mutex);
    m_idle.push_back({bytes, size, m_clock()});
    m_idleBytes += size;
}

void BytePool::trim()
{
    while (std::uint8_t* bytes = takeSurplus())
        operator delete(bytes, alignment);
}

std::size_t BytePool::idleBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_idleBytes;
}

std::uint8_t* BytePool::takeSurplus()
{
    const std::lock_guard lock(m_mutex);
    if (m_idle.empty() || (m_idleBytes <= mostIdleBytes && m_clock() - m_idle.front().since < longestIdle))
        return nullptr;
    const Idle oldest = m_idle.front();
    m_idle.pop_front();
    m_idleBytes -= oldest.size;
    return oldest.bytes;
}

} // namespace vellmore
