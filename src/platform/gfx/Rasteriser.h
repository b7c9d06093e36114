// Turns a picture into pixels, on the CPU. Any thread may call it; it returns when the pixels are there.
#pragma once

#include "platform/gfx/Picture.h"

#include <mutex>

namespace vellmore::gfx {

/// The part of `picture` from the origin to `size`, in a pooled frame; transparent where no layer lies.
/// Null for a size that no frame can have.
std::shared_ptr<VideoFrame> render(const Picture& picture, QSize size);

/// A frame of even sides at half its size, each pixel the average of a square of two by two, rows first, then columns,
/// each rounded up, as libyuv's vectors halve. Made once and kept with the frame, which the rasteriser halves alike. Any
/// thread.
Frame halved(const Frame& frame);

/// The whole of `frame`, its aspect kept, centred on black in a frame of `size`, scaled as the rasteriser scales a layer. A
/// size that has the frame's shape but for rounding is filled. Null for a null frame or an empty size. Any thread.
std::shared_ptr<VideoFrame> fitted(const Frame& frame, QSize size);

/// Renders as `render` does, but a picture that shows exactly what one of the last few showed at the same size (the same
/// bitmaps and colours, placed, clipped, graded and faded alike) gets those pixels again, in a frame of its own. It holds
/// on to those few frames, but to nothing that they were drawn from. A picture whose top layer is an opaque video frame
/// laid pixel for pixel over all of it gets that frame's pixels. The pixels of what it returns must not be written. Any
/// thread.
class RecentFrames {
public:
    RecentFrames();
    ~RecentFrames();
    RecentFrames(const RecentFrames&) = delete;
    RecentFrames& operator=(const RecentFrames&) = delete;

    /// The pictures drawn for one moment, such as one turn of a render loop, share its `tick`. A frame that was not asked for
    /// at the last tick nor at this one is let go once a new one is drawn: a picture that moves holds two frames at most.
    std::shared_ptr<VideoFrame> render(const Picture& picture, QSize size, std::int64_t tick = 0);

private:
    struct Rendering;

    void forgetOlderThanLastTick();

    std::mutex m_lock;
    std::vector<Rendering> m_renderings; ///< The most recently used first.
    std::int64_t m_tick = 0;
    std::int64_t m_lastTick = 0;
};

} // namespace vellmore::gfx
