#include "ui/kit/VideoView.h"

#include "base/DisplayLayer.h"
#include "platform/gfx/Rasteriser.h"
#include "ui/kit/detail/Surface.h"

#include <QPainter>

namespace vellmore::ui {

namespace {

class VideoWidget final : public QWidget, public Surface, public Measurable {
public:
    explicit VideoWidget(DisplayLayer& layer)
        : m_layer(layer)
    {
        // Spares the panels behind it thirty repaints a second; in return it paints its corners itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // A still scene sends its frame again and again, with the same pixels and serial: nothing to scale or paint.
        observe(this, [this] {
            const Frame& frame = source();
            if (m_isShown() && frame && frame->serial() != std::exchange(m_arrivedSerial, frame->serial()))
                update();
        });
    }
    ~VideoWidget() override
    {
        if (m_isShown())
            m_layer.setViewSize({});
    }

private:
    Extent contentWidth() const override { return {.grows = true}; }
    Extent contentHeight(int) const override { return {.grows = true}; }

    QSize pixelSize() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

    /// The picture made at the view's size when there is one, else the frame.
    const Frame& source() const
    {
        const DisplayLayer::Pictures& pictures = m_layer.pictures();
        return pictures.fitted && pictures.fitted->size() == pixelSize() ? pictures.fitted : pictures.frame;
    }

    void tellSize()
    {
        if (m_isShown() && m_layer.viewSize() != pixelSize())
            m_layer.setViewSize(pixelSize());
    }

    // Also sent when the window is minimised and restored.
    void showEvent(QShowEvent*) override
    {
        m_isShown = true;
        tellSize();
    }
    void hideEvent(QHideEvent*) override
    {
        if (m_isShown())
            m_layer.setViewSize({});
        m_isShown = false;
        m_picture = {};
        m_shown = nullptr;
        m_serial = m_arrivedSerial = 0;
    }
    void resizeEvent(QResizeEvent*) override { tellSize(); }

    /// Takes each new picture once, however often a handle above it is repainted.
    void refreshPicture()
    {
        tellSize();
        const QSize pixels = pixelSize();
        const Frame& source = this->source();
        const std::uint64_t serial = source ? source->serial() : 0;
        if (m_picture.size() == pixels && serial == m_serial)
            return;
        m_serial = serial;
        // Right after a resize, and for a layer that no renderer feeds, the frame is scaled here, as the renderer would.
        m_shown = source;
        if (source && source->size() != pixels)
            m_shown = gfx::fitted(source, pixels);
        if (m_shown) {
            m_picture = QImage(m_shown->data(), m_shown->width(), m_shown->height(), m_shown->stride(), QImage::Format_RGB32);
        } else {
            m_picture = QImage(pixels, QImage::Format_RGB32);
            m_picture.fill(Qt::black);
        }
        m_picture.setDevicePixelRatio(devicePixelRatioF());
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

    DisplayLayer& m_layer;
    Published<bool> m_isShown = false;
    Frame m_shown; // at the view's size
    QImage m_picture; // its pixels
    std::uint64_t m_serial = 0; // of the source of the picture shown
    std::uint64_t m_arrivedSerial = 0; // of the last source that asked for a repaint
};

} // namespace

View PreviewLayerView(DisplayLayer& layer)
{
    return new VideoWidget(layer);
}

} // namespace vellmore::ui
