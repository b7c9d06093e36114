// The fixed palette of the dark interface, and the running-time text. Any thread.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vellmore {
enum class Platform;
}

namespace vellmore::ui {

/// An sRGB colour that can be a constant. The default is fully transparent.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    static constexpr Color rgb(double red, double green, double blue) { return {red, green, blue, 1}; }
    static Color from(const QColor& color) { return {color.redF(), color.greenF(), color.blueF(), color.alphaF()}; }

    constexpr Color opacity(double factor) const { return {red, green, blue, alpha * factor}; }
    operator QColor() const { return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)); }
    bool operator==(const Color&) const = default;
};

namespace Theme {

inline constexpr Color background = Color::rgb(0.043, 0.043, 0.043);
inline constexpr Color panel = Color::rgb(0.078, 0.078, 0.075);
inline constexpr Color control = Color::rgb(0.110, 0.110, 0.106);
inline constexpr Color line = Color::rgb(0.173, 0.173, 0.165);
inline constexpr Color lineStrong = Color::rgb(0.267, 0.267, 0.255);
inline constexpr Color text = Color::rgb(0.945, 0.937, 0.910);
inline constexpr Color muted = Color::rgb(0.533, 0.529, 0.502);
inline constexpr Color faint = Color::rgb(0.373, 0.369, 0.353);
inline constexpr Color live = Color::rgb(0.886, 0.294, 0.290);
inline constexpr Color ok = Color::rgb(0.365, 0.792, 0.647);
inline constexpr Color warn = Color::rgb(0.937, 0.624, 0.153);

inline constexpr Color clear{};
inline constexpr Color white = Color::rgb(1, 1, 1);
inline constexpr Color black = Color::rgb(0, 0, 0);
/// Lettering on a faint `live` fill: something is cut or muted.
inline constexpr Color softRed = Color::rgb(0.97, 0.6, 0.6);
/// Menus, popovers and tooltips, which float above the panels.
inline constexpr Color raised = Color::rgb(0.133, 0.133, 0.129);

inline constexpr int fontSize = 13;
inline constexpr double disabledOpacity = 0.4;

Color color(Platform platform);

} // namespace Theme

/// "mm:ss", or "h:mm:ss" from one hour on. A missing or future start reads as zero.
QString formatElapsed(const std::optional<QDateTime>& since, const QDateTime& now);

} // namespace vellmore::ui
