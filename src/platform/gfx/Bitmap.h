// Immutable pixels as the rasteriser reads them, with the copies that make reading cheap: halves for
// strong reductions and, for a still, the sizes it keeps being shown at. Private to this folder; any thread.
#pragma once

#include "base/VideoFrame.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vellmore::gfx {

class Bitmap {
public:
    /// The columns from `begin` up to, but without, `end`.
    struct Span {
        int begin = 0;
        int end = 0;
    };

    explicit Bitmap(Frame frame);
    explicit Bitmap(const QImage& image);

    /// The video frame shown, if it is one.
    const Frame& frame() const { return m_frame; }
    QSize size() const { return m_size; }
    bool isOpaque() const { return m_opaque; }
    const uint32_t* row(int y) const { return reinterpret_cast<const uint32_t*>(m_pixels + y * m_stride); }
    /// Outside this span, the row is transparent.
    Span ink(int y) const { return m_ink.empty() ? Span{0, m_size.width()} : m_ink[static_cast<size_t>(y)]; }

    /// Half as wide and half as high, averaged. Made on first use.
    std::shared_ptr<const Bitmap> half() const;
    /// For a still that is asked for the same size again and again, its copy at that size, which `draw`
    /// fills once. Null for video, and while the size keeps changing.
    std::shared_ptr<const Bitmap> resting(QSize size, const std::function<void(QImage&)>& draw) const;

private:
    struct Showing {
        QSize size;
        int count = 0;
        std::shared_ptr<const Bitmap> copy;
    };

    void surveyAlpha();

    Frame m_frame;
    QImage m_image;
    const uint8_t* m_pixels = nullptr;
    std::ptrdiff_t m_stride = 0;
    QSize m_size;
    bool m_opaque = false;
    std::vector<Span> m_ink;

    mutable std::once_flag m_halved;
    mutable std::shared_ptr<const Bitmap> m_half;
    mutable std::mutex m_showingsLock;
    mutable std::vector<Showing> m_showings; ///< The most recent first.
};

} // namespace vellmore::gfx
