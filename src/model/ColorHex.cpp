#include "model/ColorHex.h"

#include "base/Text.h"

#include <charconv>

namespace vellmore {

std::optional<QColor> colorFromHex(const QString& text)
{
    QByteArray digits = trimSpaces(text).toLatin1();
    if (digits.startsWith('#'))
        digits.remove(0, 1);
    if (digits.size() != 6)
        return std::nullopt;

    QRgb value = 0;
    const char* first = digits.cbegin() + (digits.startsWith('+') ? 1 : 0);
    if (std::from_chars(first, digits.cend(), value, 16).ptr != digits.cend())
        return std::nullopt;
    return QColor(value);
}

QString hexString(const QColor& color)
{
    // Whole numbers, so that a colour read from a text is written back as that very text.
    constexpr int step = 0xFFFF / 0xFF;
    const QRgba64 wide = color.rgba64();
    return QString::asprintf("#%02X%02X%02X", wide.red() / step, wide.green() / step, wide.blue() / step);
}

} // namespace vellmore
