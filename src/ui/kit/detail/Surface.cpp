#include "ui/kit/detail/Surface.h"

#include <QPainter>

#include <algorithm>

namespace vellmore::ui {

void paintRounded(QPainter& painter, const QRectF& bounds, double radius, Color fill, Color border, double borderWidth)
{
    radius = std::min({radius, bounds.width() / 2, bounds.height() / 2});
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill.alpha > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(fill));
        painter.drawRoundedRect(bounds, radius, radius);
    }
    if (border.alpha > 0) {
        // A line thinner than a pixel would all but vanish.
        const double width = std::max(borderWidth, 1 / painter.device()->devicePixelRatioF());
        const double inset = width / 2;
        const double innerRadius = std::max(radius - inset, 0.0);
        painter.setPen(QPen(QColor(border), width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), innerRadius, innerRadius);
    }
}

void Surface::paintSurface(QPainter& painter, const QWidget* widget) const
{
    if (!widget->isEnabled())
        painter.setOpacity(Theme::disabledOpacity);
    paintRounded(painter, widget->rect(), radius, fill, border, borderWidth);
}

void Box::paintEvent(QPaintEvent*)
{
    if (!isFilled())
        return;
    QPainter painter(this);
    paintSurface(painter, this);
}

QSize Leaf::sizeHint() const
{
    const int width = widthOf(this).ideal;
    return {width, heightOf(this, width).ideal};
}

void Leaf::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSurface(painter, this);
    paintContent(painter, contentsRect());
}

Color Leaf::ink() const
{
    return Color::from(palette().color(QPalette::Active, QPalette::WindowText));
}

ControlSize controlSize(const QWidget* widget)
{
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (const QVariant size = widget->property(controlSizeProperty); size.isValid())
            return ControlSize(size.toInt());
    }
    return ControlSize::regular;
}

void refreshButtonName(QWidget* widget)
{
    while (widget && !qobject_cast<QAbstractButton*>(widget))
        widget = widget->parentWidget();
    if (!widget || widget->property(hasOwnNameProperty).toBool())
        return;
    QString name = widget->toolTip();
    for (const QWidget* child : widget->findChildren<QWidget*>()) {
        if (const auto* text = dynamic_cast<const TextStyle*>(child); text && !text->shownText().isEmpty()) {
            name = text->shownText();
            break;
        }
    }
    widget->setAccessibleName(name);
}

void paintFocusRing(QPainter& painter, const QWidget* widget, const QRectF& bounds, double radius)
{
    if (widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange))
        paintRounded(painter, bounds, radius, Theme::clear, Theme::ok.opacity(0.8), 1.5);
}

} // namespace vellmore::ui
