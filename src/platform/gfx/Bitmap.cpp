#include "platform/gfx/Bitmap.h"

#include "platform/gfx/RowKernels.h"
#include "platform/gfx/Workers.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <span>

namespace vellmore::gfx {
namespace {

/// Two canvas formats, each at two output scales.
constexpr size_t rememberedSizes = 4;
constexpr int showingsBeforeCopy = 3;
constexpr qint64 largestCopyPixels = 3840 * 2400;
constexpr std::uint64_t halfKey = 0x68616C66'68616C66; // "halfhalf"
/// Enough rows of the half to be worth waking a thread for.
constexpr int pixelsPerBand = 64 * 1024;

} // namespace

Bitmap::Bitmap(Frame frame)
    : m_frame(std::move(frame))
    , m_pixels(m_frame->data())
    , m_stride(m_frame->stride())
    , m_size(m_frame->width(), m_frame->height())
    , m_opaque(m_frame->opaque)
{
}

Bitmap::Bitmap(const QImage& image)
    : m_image(image.convertToFormat(QImage::Format_ARGB32_Premultiplied))
    , m_pixels(m_image.constBits())
    , m_stride(m_image.bytesPerLine())
    , m_size(m_image.size())
{
    surveyAlpha();
}

void Bitmap::surveyAlpha()
{
    const auto isInk = [](uint32_t pixel) { return pixel != 0; };
    m_opaque = true;
    for (int y = 0; y < m_size.height(); ++y) {
        const std::span pixels(row(y), static_cast<size_t>(m_size.width()));
        m_opaque = m_opaque && std::ranges::all_of(pixels, [](uint32_t pixel) { return pixel >= row::alphaBits; });
        const auto first = std::ranges::find_if(pixels, isInk);
        const auto last = std::find_if(pixels.rbegin(), std::reverse_iterator(first), isInk).base();
        m_ink.push_back({static_cast<int>(first - pixels.begin()), static_cast<int>(last - pixels.begin())});
    }
}

std::shared_ptr<const Bitmap> Bitmap::half() const
{
    const auto halve = [this]() -> std::shared_ptr<const Bitmap> {
        const auto frame = VideoFrame::make((m_size.width() + 1) / 2, (m_size.height() + 1) / 2);
        frame->opaque = m_opaque;
        // Each band is scaled as a part of the whole, so the pixels are those of a single call. A frame halved anew for every
        // picture would otherwise keep the other threads waiting. Even sides, as a camera's, are halved row by row with the
        // widest vectors, where libyuv's own loop uses narrower ones; libyuv still halves odd sides, whose last row or column it
        // handles apart.
        const bool evenSides = m_size.width() % 2 == 0 && m_size.height() % 2 == 0;
        const int bandHeight = std::max(1, pixelsPerBand / frame->width());
        inParallel((frame->height() + bandHeight - 1) / bandHeight, [&](int band) {
            const int top = band * bandHeight;
            if (evenSides) {
                for (int y = top; y < std::min(top + bandHeight, frame->height()); ++y)
                    row::halve(reinterpret_cast<uint32_t*>(frame->row(y)), row(2 * y), row(2 * y + 1), frame->width());
                return;
            }
            libyuv::ARGBScaleClip(m_pixels, static_cast<int>(m_stride), m_size.width(), m_size.height(), frame->data(),
                frame->stride(), frame->width(), frame->height(), 0, top, frame->width(),
                std::min(bandHeight, frame->height() - top), libyuv::kFilterBox);
        });
        return std::make_shared<Bitmap>(frame);
    };
    // Kept with the frame, which each picture that shows it wraps anew.
    if (m_frame)
        return std::static_pointer_cast<const Bitmap>(m_frame->derived(halfKey, halve));
    std::call_once(m_halved, [&] { m_half = halve(); });
    return m_half;
}

std::shared_ptr<const Bitmap> Bitmap::resting(QSize size, const std::function<void(QImage&)>& draw) const
{
    if (m_frame || qint64(size.width()) * size.height() > largestCopyPixels)
        return nullptr;

    const std::lock_guard guard(m_showingsLock);
    auto known = std::ranges::find(m_showings, size, &Showing::size);
    if (known == m_showings.end()) {
        m_showings.resize(std::min(m_showings.size() + 1, rememberedSizes));
        known = std::prev(m_showings.end());
        *known = {size, 0, nullptr};
    }
    std::rotate(m_showings.begin(), known, std::next(known));

    Showing& showing = m_showings.front();
    if (!showing.copy && ++showing.count >= showingsBeforeCopy) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return nullptr;
        draw(image);
        showing.copy = std::make_shared<Bitmap>(image);
    }
    return showing.copy;
}

} // namespace vellmore::gfx
