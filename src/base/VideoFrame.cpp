#include "base/VideoFrame.h"

#include "base/BytePool.h"

#include <algorithm>
#include <atomic>

namespace vellmore {
namespace {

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
