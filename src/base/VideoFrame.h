// The picture that captures, the compositor and the outputs hand to one another. Its maker fills it, then shares it as an
// immutable Frame; the pixels go back to a pool with the last reference. Any thread.
#pragma once

#include "base/Clock.h"

#include <QSize>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vellmore {

// 64-byte aligned, uninitialised memory, reused between requests of one size. What lies unused for a second is freed.
std::shared_ptr<std::uint8_t> pooledBytes(std::size_t size);
// Frees what has lain unused. Requests do this on their way; call it when they may have ceased.
void trimPooledBytes();

// Premultiplied 8-bit BGRA, top row first: libyuv's "ARGB", QImage::Format_ARGB32_Premultiplied.
class VideoFrame {
public:
    static constexpr int largestSide = 16384;
    // The pixels are not cleared. Null for a size that is empty or beyond `largestSide`.
    static std::shared_ptr<VideoFrame> make(int width, int height);
    // Another frame that shows the same pixels, with the work derived from them: for a picture that has not changed. It has
    // the same serial, and its own time and flags; the pixels, shared by both, must not be written.
    std::shared_ptr<VideoFrame> withSamePixels() const;

    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    QSize size() const { return m_size; }
    int stride() const { return (width() * 4 + 63) & ~63; }
    std::uint8_t* data() { return m_pixels.get(); }
    const std::uint8_t* data() const { return m_pixels.get(); }
    std::uint8_t* row(int y) { return data() + std::ptrdiff_t(y) * stride(); }
    const std::uint8_t* row(int y) const { return data() + std::ptrdiff_t(y) * stride(); }
    // Different for every picture ever made, unlike its address, and shared only by frames with the same pixels: the key for
    // caches, and how a viewer knows that there is nothing new to show.
    std::uint64_t serial() const { return m_serial; }

    // Work on this frame that several readers need alike, such as its conversion for the encoders: the first to ask for
    // `key` runs `derive`, the others wait and share the result. `derive` must not hold on to the frame.
    std::shared_ptr<const void> derived(std::uint64_t key, const std::function<std::shared_ptr<const void>()>& derive) const;

    HostTime time = 0; // when it was captured or rendered
    bool opaque = false; // every alpha is 255

private:
    struct Derived {
        std::mutex mutex;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<const void>>> results;
    };

    // New pixels when `pixels` is null.
    VideoFrame(QSize size, std::uint64_t serial, std::shared_ptr<std::uint8_t> pixels, std::shared_ptr<Derived> derived);

    QSize m_size;
    std::uint64_t m_serial;
    std::shared_ptr<std::uint8_t> m_pixels;
    std::shared_ptr<Derived> m_derived;
};

using Frame = std::shared_ptr<const VideoFrame>;

} // namespace vellmore
