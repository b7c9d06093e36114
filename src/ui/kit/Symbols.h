// The icons, by the names that views use. resources/symbols.tsv says how each is drawn. Main thread only.
#pragma once

#include <QColor>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace vellmore::ui {

/// Draws the symbol in the largest square of `bounds`, aligned to whole pixels.
void paintSymbol(QPainter& painter, const QString& name, const QRectF& bounds, const QColor& color);

/// The names of the table whose drawing can be read.
QStringList symbolNames();

} // namespace vellmore::ui
