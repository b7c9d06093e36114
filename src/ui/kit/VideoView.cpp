#include "ui/kit/VideoView.h"

#include "base/DisplayLayer.h"
#include "platform/gfx/Rasteriser.h"
#include "ui/kit/detail/Surface.h"

#include <QPainter>

#include <libyuv/scale_argb.h>

namespace vellmore::ui {

namespace {

void scaleInto(const Frame& source, uchar* pixels, int stride, QSize size)
{
    // Bilinear filtering skips pixels beyond a halving, and small lettering would shimmer.
    if (source->width() > 3 * size.width() && source->height() > 3 * size.height()) {
        // The rasteriser's halving gives libyuv's pixels, with wider vectors, where libyuv's own vectors cover the row.
        constexpr int wholeVectors = 8;
        if (source->width() % wholeVectors == 0 && source->height() % 2 == 0)
            return scaleInto(gfx::halved(source), pixels, stride, size);
        const auto half = VideoFrame::make(source->width() / 2, source->height() / 2);
        scaleInto(source, half->data(), half->stride(), half->size());
        return scaleInto(half, pixels, stride, size);
    }
    libyuv::ARGBScale(source->data(), source->stride(), source->width(), source->height(), pixels, stride, size.width(),
        size.height(), libyuv::kFilterBilinear);
}

class VideoWidget final : public QWidget, public Surface, public Measurable {
public:
    explicit VideoWidget(const DisplayLayer& layer)
        : m_layer(layer)
    {
        // Spares the panels behind it thirty repaints a second; in return it paints its corners itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // A still scene sends its frame again and again, with the same pixels and serial: nothing to scale or paint.
        observe(this, [this] {
            const Frame& frame = m_layer.frame();
            if (m_isShown() && frame && frame->serial() != std::exchange(m_arrivedSerial, frame->serial()))
                update();
        });
    }

private:
    Extent contentWidth() const override { return {.grows = true}; }
    Extent contentHeight(int) const override { return {.grows = true}; }

    // Also sent when the window is minimised and restored.
    void showEvent(QShowEvent*) override { m_isShown = true; }
    void hideEvent(QHideEvent*) override
    {
        m_isShown = false;
        m_picture = {};
        m_arrivedSerial = 0;
    }

    /// Scales each frame once, however often a handle above it is repainted.
    void refreshPicture()
    {
        const Frame& frame = m_layer.frame();
        const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
        const std::uint64_t serial = frame ? frame->serial() : 0;
        const QSize source = frame ? frame->size() : QSize();
        if (m_picture.size() != pixels || m_sourceSize != source) {
            m_picture = QImage(pixels, QImage::Format_RGB32);
            m_picture.setDevicePixelRatio(devicePixelRatioF());
            m_picture.fill(Qt::black);
        } else if (serial == m_serial) {
            return;
        }
        m_serial = serial;
        m_sourceSize = source;
        QSize fitted = source.scaled(pixels, Qt::KeepAspectRatio);
        if (!frame || fitted.isEmpty())
            return;
        // A host that has the picture's shape, but for rounding, gets no band.
        constexpr int rounding = 3;
        if (pixels.width() - fitted.width() <= rounding && pixels.height() - fitted.height() <= rounding)
            fitted = pixels;
        uchar* corner = m_picture.scanLine((pixels.height() - fitted.height()) / 2) + 4 * ((pixels.width() - fitted.width()) / 2);
        scaleInto(frame, corner, int(m_picture.bytesPerLine()), fitted);
    }

    Color backdrop() const
    {
        for (const QWidget* outer = parentWidget(); outer; outer = outer->parentWidget()) {
            if (const auto* surface = dynamic_cast<const Surface*>(outer); surface && surface->fill.alpha > 0.5)
                return Color::rgb(surface->fill.red, surface->fill.green, surface->fill.blue);
        }
        return Theme::background;
    }

    void paintEvent(QPaintEvent*) override
    {
        refreshPicture();
        QPainter painter(this);
        // Only the two bands that hold the corners need antialiasing; the rest is a plain copy.
        const int band = int(std::ceil(radius));
        const QRect middle = rect().adjusted(0, band, 0, -band);
        painter.setClipRect(middle);
        painter.drawImage(0, 0, m_picture);
        if (band > 0) {
            painter.setClipRegion(QRegion(rect()) - middle);
            painter.fillRect(rect(), QColor(backdrop()));
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_picture);
            painter.drawRoundedRect(rect(), radius, radius);
        }
        painter.setClipping(false);
        paintRounded(painter, rect(), radius, Theme::clear, border, borderWidth);
    }

    const DisplayLayer& m_layer;
    Published<bool> m_isShown = false;
    QImage m_picture;
    QSize m_sourceSize;
    std::uint64_t m_serial = 0; // of the picture scaled
    std::uint64_t m_arrivedSerial = 0; // of the last frame that asked for a repaint
};

} // namespace

View PreviewLayerView(const DisplayLayer& layer)
{
    return new VideoWidget(layer);
}

} // namespace vellmore::ui
