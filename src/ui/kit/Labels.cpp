#include "ui/kit/Labels.h"

#include "ui/kit/Containers.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/detail/Surface.h"

#include <QBasicTimer>
#include <QPainter>

#include <algorithm>

namespace vellmore::ui {

namespace {

class SymbolWidget final : public Leaf {
public:
    void setName(const QString& name)
    {
        m_name = name;
        update();
    }

private:
    // The drawings keep a margin inside their box.
    int side() const { return qRound(font().pixelSize() * 1.2); }
    Extent contentWidth() const override { return {side(), side()}; }
    Extent contentHeight(int) const override { return contentWidth(); }

    void paintContent(QPainter& painter, const QRectF& inside) override
    {
        QRectF box(0, 0, side(), side());
        box.moveCenter(inside.center());
        paintSymbol(painter, m_name, box, ink());
    }

    QString m_name;
};

class CanvasWidget final : public Leaf {
public:
    explicit CanvasWidget(Painting paint)
        : m_paint(std::move(paint))
    {
    }

private:
    Extent contentWidth() const override { return {.grows = true}; }
    Extent contentHeight(int) const override { return {.grows = true}; }

    // The observer's first run is the painting itself; its second only asks for another.
    void paintContent(QPainter& painter, const QRectF& inside) override
    {
        m_observer = std::make_unique<QObject>();
        m_painter = &painter;
        observe(m_observer.get(), [this, inside] { m_painter ? m_paint(*m_painter, inside) : update(); });
        m_painter = nullptr;
    }

    Painting m_paint;
    QPainter* m_painter = nullptr;
    std::unique_ptr<QObject> m_observer;
};

class ImageWidget final : public Leaf {
public:
    explicit ImageWidget(Qt::AspectRatioMode mode)
        : m_mode(mode)
    {
    }

    void setImage(const QImage& image)
    {
        m_image = image;
        m_scaled = {};
        extentsChanged(this);
        update();
    }

private:
    Extent contentWidth() const override { return {0, int(m_image.deviceIndependentSize().width())}; }
    Extent contentHeight(int width) const override
    {
        return {0, m_image.isNull() ? 0 : width * m_image.height() / m_image.width()};
    }

    void paintContent(QPainter& painter, const QRectF& inside) override
    {
        const double scale = devicePixelRatioF();
        const QSize pixels = m_image.size().scaled((inside.size() * scale).toSize(), m_mode);
        if (m_image.isNull() || pixels.isEmpty())
            return;
        // A small picture blown up, such as a QR code, keeps its hard edges.
        const bool isBlownUp = pixels.width() >= 2 * m_image.width();
        if (m_scaled.size() != pixels)
            m_scaled =
                m_image.scaled(pixels, Qt::IgnoreAspectRatio, isBlownUp ? Qt::FastTransformation : Qt::SmoothTransformation);
        m_scaled.setDevicePixelRatio(1);
        const QPointF corner =
            QPointF((inside.center() * scale - QPointF(pixels.width(), pixels.height()) / 2).toPoint()) / scale;
        QBrush brush(m_scaled);
        brush.setTransform(QTransform::fromTranslate(corner.x(), corner.y()).scale(1 / scale, 1 / scale));
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawRoundedRect(QRectF(corner, QSizeF(pixels) / scale) & inside, radius, radius);
    }

    const Qt::AspectRatioMode m_mode;
    QImage m_image;
    QImage m_scaled;
};

class BarWidget final : public Leaf, public Tintable {
public:
    void setFraction(double fraction)
    {
        const double limited = fraction > 0 ? std::min(fraction, 1.0) : 0;
        if (std::exchange(m_fraction, limited) != limited)
            update();
    }

    void setTint(Color color) override
    {
        m_tint = color;
        update();
    }

private:
    Extent contentWidth() const override { return {0, 60, true}; }
    Extent contentHeight(int) const override { return {4, 4}; }

    void paintContent(QPainter& painter, const QRectF& inside) override
    {
        paintRounded(painter, inside, capsuleRadius, Theme::line);
        if (m_fraction > 0)
            paintRounded(
                painter, {inside.topLeft(), QSizeF(inside.width() * m_fraction, inside.height())}, capsuleRadius, m_tint);
    }

    double m_fraction = 0;
    Color m_tint = Theme::ok;
};

class SpinnerWidget final : public Leaf {
    Extent contentWidth() const override
    {
        const int side = controlSize(this) == ControlSize::regular ? 20 : 14;
        return {side, side};
    }
    Extent contentHeight(int) const override { return contentWidth(); }

    void showEvent(QShowEvent*) override { m_timer.start(40, this); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void timerEvent(QTimerEvent*) override
    {
        m_degrees = (m_degrees + 15) % 360;
        update();
    }

    void paintContent(QPainter& painter, const QRectF& inside) override
    {
        constexpr int unitsPerDegree = 16;
        painter.setPen(QPen(QColor(Theme::muted), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(inside.adjusted(1.5, 1.5, -1.5, -1.5), -m_degrees * unitsPerDegree, 270 * unitsPerDegree);
    }

    QBasicTimer m_timer;
    int m_degrees = 0;
};

} // namespace

View Symbol(Value<QString> name)
{
    auto* widget = new SymbolWidget;
    follow(widget, name, [widget](const QString& value) { widget->setName(value); });
    return widget;
}

View Label(Value<QString> symbol, Value<QString> text)
{
    return Row(6, {Symbol(std::move(symbol)), Text(std::move(text))});
}

View Dot(Value<Color> color, int diameter)
{
    return Rectangle(std::move(color), capsuleRadius).size(diameter, diameter);
}

View Badge(Value<QString> text, Value<Color> fill, Value<Color> lettering)
{
    return Text(std::move(text))
        .font(10, Weight::bold)
        .color(std::move(lettering))
        .padding(6, 1)
        .capsule(std::move(fill))
        .fixedWidth();
}

View Rectangle(Value<Color> color, double radius)
{
    return View(new Box).fill(std::move(color), radius).fillWidth().fillHeight();
}

View Image(Value<QImage> image, Qt::AspectRatioMode mode)
{
    auto* widget = new ImageWidget(mode);
    follow(widget, image, [widget](const QImage& value) { widget->setImage(value); });
    return widget;
}

View ProgressBar(Value<double> fraction)
{
    auto* bar = new BarWidget;
    follow(bar, fraction, [bar](double value) { bar->setFraction(value); });
    return bar;
}

View Spinner()
{
    return new SpinnerWidget;
}

View Canvas(Painting paint)
{
    return new CanvasWidget(std::move(paint));
}

} // namespace vellmore::ui
