// Pictures of an X server's displays and windows, with the pointer, read through shared memory. It belongs to the thread
// that uses its X11Desktop.
#pragma once

#include "base/VideoFrame.h"

#include <QRect>

#include <set>
#include <span>

namespace vellmore {

class X11Desktop;

class X11Grabber {
public:
    explicit X11Grabber(X11Desktop& desktop);
    ~X11Grabber();

    // A part of the screen, as it would look without the windows of `leftOut`. Null when it is not all on the screen.
    Frame grabArea(QRect area, const std::vector<std::uint32_t>& leftOut);
    // A window's contents, whatever covers it. Null when it is gone or not on the screen.
    Frame grabWindow(std::uint32_t window);

private:
    bool copy(std::uint32_t drawable, QRect from, VideoFrame& frame, QPoint to);
    bool copyWindow(std::uint32_t window, QRect from, VideoFrame& frame, QPoint to);
    void paintWhatLiesUnder(const std::vector<std::uint32_t>& leftOut, QRect area, VideoFrame& frame);
    void drawPointer(VideoFrame& frame, QPoint origin);
    bool isUnderPointer(std::uint32_t window);
    std::uint32_t topLevelOf(std::uint32_t window);
    bool reserveSharedMemory(std::size_t size);
    void releaseSharedMemory();

    X11Desktop& m_desktop;
    const std::uint32_t m_pixmap;
    bool m_canShareMemory = false;
    bool m_canComposite = false;
    bool m_canSeePointer = false;
    std::uint32_t m_segment = 0;
    std::span<std::uint8_t> m_shared;
    std::set<std::uint32_t> m_redirected;
};

} // namespace vellmore
