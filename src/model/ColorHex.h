// Colours are stored as "#RRGGBB" texts: sRGB, no alpha. Pure: any thread.
#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace vellmore {

// The "#" is optional, and spaces around the text are ignored.
std::optional<QColor> colorFromHex(const QString& text);
QString hexString(const QColor& color);

} // namespace vellmore
