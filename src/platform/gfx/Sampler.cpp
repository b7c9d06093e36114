#include "platform/gfx/Sampler.h"

#include "platform/gfx/RowKernels.h"

#include <algorithm>
#include <cmath>

namespace vellmore::gfx {
namespace {

/// Bilinear sampling skips no pixel up to this reduction; beyond it, the bitmap is halved first.
constexpr double strongestReduction = 2;

struct Tap {
    int index = 0;
    uint32_t weight = 0;
};

/// The source pixels around the point that lies at `fraction` of a side of `length` pixels.
Tap tapAt(double fraction, int length)
{
    const auto position = static_cast<uint32_t>(std::clamp(fraction * length - 0.5, 0.0, length - 1.0) * row::one + 0.5);
    return {static_cast<int>(position / row::one), position % row::one};
}

bool needsHalving(QSize size, const QRectF& target)
{
    return size.width() > strongestReduction * std::max(target.width(), 1.0)
        || size.height() > strongestReduction * std::max(target.height(), 1.0);
}

} // namespace

Sampler::Sampler(std::shared_ptr<const Bitmap> bitmap, const QRectF& target, bool mirrored, const QRect& area)
    : m_bitmap(std::move(bitmap))
    , m_target(target)
    , m_area(area)
    , m_mirrored(mirrored)
{
    while (needsHalving(m_bitmap->size(), target))
        m_bitmap = m_bitmap->half();
    const bool onWholePixels = target.x() == std::floor(target.x()) && target.y() == std::floor(target.y());
    m_pixelForPixel = !mirrored && onWholePixels && target.size() == m_bitmap->size() && target.contains(area);
    if (!m_pixelForPixel)
        tabulateColumns(mirrored);
}

void Sampler::tabulateColumns(bool mirrored)
{
    const auto count = static_cast<size_t>(m_area.width() + row::overrun);
    m_columns.resize(count);
    m_weights.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const double fraction = (m_area.x() + static_cast<double>(i) + 0.5 - m_target.x()) / m_target.width();
        const Tap tap = tapAt(mirrored ? 1 - fraction : fraction, m_bitmap->size().width());
        m_columns[i] = tap.index;
        m_weights[i] = row::tableWeight(tap.weight);
    }
}

Frame Sampler::copiedWhole() const
{
    // An opaque frame's alpha is 255 already, so the copy would change nothing.
    const Frame& frame = m_bitmap->frame();
    const bool whole = m_pixelForPixel && m_target == QRectF(m_area) && frame && frame->size() == m_area.size();
    return whole && frame->opaque ? frame : nullptr;
}

bool Sampler::readsLike(const Sampler& other) const
{
    const bool sameSource = m_bitmap == other.m_bitmap || (m_bitmap->frame() && m_bitmap->frame() == other.m_bitmap->frame());
    return sameSource && m_target == other.m_target && m_area == other.m_area && m_mirrored == other.m_mirrored;
}

const uint32_t* Sampler::copiedFrom(int y, int x) const
{
    const QPoint origin = m_target.topLeft().toPoint();
    return m_bitmap->row(y - origin.y()) + (x - origin.x());
}

uint32_t Sampler::forcedBits() const
{
    return isOpaque() ? row::alphaBits : 0;
}

void Sampler::read(int y, Bitmap::Span span, uint32_t* row) const
{
    const uint32_t forcedBits = this->forcedBits();
    const int count = span.end - span.begin;
    if (m_pixelForPixel) {
        row::copy(row + span.begin, copiedFrom(y, span.begin), count, forcedBits);
        return;
    }

    const QSize size = m_bitmap->size();
    thread_local std::vector<uint32_t> between;
    between.resize(std::max(between.size(), static_cast<size_t>(size.width() + 2 * row::overrun + 1)));

    const int32_t* columns = m_columns.data() + (span.begin - m_area.x());
    const uint32_t* weights = m_weights.data() + (span.begin - m_area.x());
    const Tap tap = tapAt((y + 0.5 - m_target.y()) / m_target.height(), size.height());
    const uint32_t* upper = m_bitmap->row(tap.index);
    const uint32_t* lower = tap.weight > 0 ? m_bitmap->row(tap.index + 1) : upper;
    // Most of the row is taken from the source rows directly; its end, whose vectors would read past them, goes through
    // a mixed copy that may be read further.
    const int done = row::sample(row + span.begin, upper, lower, tap.weight, forcedBits, columns, weights, count, size.width());
    if (done == count)
        return;
    const auto [first, last] = std::minmax(columns[done], columns[count - 1]);
    row::mix(
        between.data() + first, upper + first, lower + first, std::min(last + 2, size.width()) - first, tap.weight, forcedBits);
    row::resample(row + span.begin + done, between.data(), columns + done, weights + done, count - done);
}

void Sampler::blend(int y, Bitmap::Span span, uint32_t* row, uint32_t opacity, uint32_t* scratch) const
{
    if (!m_pixelForPixel || isOpaque()) {
        read(y, span, scratch);
        row::blend(row + span.begin, scratch + span.begin, span.end - span.begin, opacity);
        return;
    }
    const QPoint origin = m_target.topLeft().toPoint();
    const Bitmap::Span ink = m_bitmap->ink(y - origin.y());
    const int begin = std::max(span.begin, ink.begin + origin.x());
    const int end = std::min(span.end, ink.end + origin.x());
    if (begin < end)
        row::blend(row + begin, m_bitmap->row(y - origin.y()) + (begin - origin.x()), end - begin, opacity);
}

} // namespace vellmore::gfx
