// Shapes from SVG path data in a 24 by 24 box. Any thread.
#pragma once

#include <QPainterPath>
#include <QString>

namespace vellmore::ui {

struct SVGShape {
    QString data;

    /// Scaled to the shorter side of `bounds`, at its top-left corner.
    QPainterPath path(const QRectF& bounds) const;
    /// Draws the commands M, L, H, V, C and Z, and skips the others. Each text is parsed once.
    static QPainterPath parse(const QString& data);
};

/// A triangle that points right.
QPainterPath triangle(const QRectF& bounds);

} // namespace vellmore::ui
