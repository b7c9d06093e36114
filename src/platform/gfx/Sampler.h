// Reads a bitmap stretched over a rectangle of the output, one row at a time. Private to this folder.
// Set up by the rendering thread, then read by all the workers.
#pragma once

#include "platform/gfx/Bitmap.h"

#include <QRect>

namespace vellmore::gfx {

class Sampler {
public:
    /// `target` is where the whole bitmap lands; only the pixels of `area` will be asked for.
    Sampler(std::shared_ptr<const Bitmap> bitmap, const QRectF& target, bool mirrored, const QRect& area);

    bool isOpaque() const { return m_bitmap->isOpaque(); }
    /// Whether rows are copied as they are, which is as cheap as it gets.
    bool copiesRows() const { return m_pixelForPixel; }
    /// The video frame that it copies as it is, all of it and nothing else, to the whole of `area`; null when it does not.
    Frame copiedWhole() const;
    /// Whether `other` reads the same pixels to the same places.
    bool readsLike(const Sampler& other) const;
    /// For one that copies rows: where the output row `y` is read from, at its column `x`, and the bits that the copy sets.
    const uint32_t* copiedFrom(int y, int x) const;
    uint32_t forcedBits() const;
    /// Writes the columns `span` of the output row `y` at their place in `row`.
    void read(int y, Bitmap::Span span, uint32_t* row) const;
    /// Lays them over `row` instead; `scratch` is a spare row.
    void blend(int y, Bitmap::Span span, uint32_t* row, uint32_t opacity, uint32_t* scratch) const;

private:
    void tabulateColumns(bool mirrored);

    std::shared_ptr<const Bitmap> m_bitmap;
    QRectF m_target;
    QRect m_area;
    bool m_mirrored = false;
    bool m_pixelForPixel = false;
    /// For each column of the area, the left one of the two source columns, and the weight of the right one, as
    /// `row::tableWeight` gives it.
    std::vector<int32_t> m_columns;
    std::vector<uint32_t> m_weights;
};

} // namespace vellmore::gfx
