// Turns text into pictures for the program: scene texts, captions, alert cards, the chat panel and the scoreboard.
// Each call draws a fresh bitmap whose extent starts at the origin, so callers keep the results. What cannot be drawn
// gives the empty picture. Any thread.
#pragma once

#include "compositor/Compositor.h"

class QPainter;

namespace vellmore::TextRenderer {

/// A transparent bitmap that `drawing` has painted on. Null when `size` is below a pixel, or absurdly large.
QImage draw(QSizeF size, const std::function<void(QPainter&)>& drawing);

gfx::Picture image(const QString& text, double pointSize, bool bold, const QColor& color, bool background);
/// The size that `image` gives this item, without drawing it.
QSizeF measure(const TextItem& item, double canvasHeight);

gfx::Picture caption(const QString& text, double pointSize, const QColor& color, double maxWidth);
gfx::Picture alert(const QString& text, const QString& symbol, double pointSize, double maxWidth);
/// The newest lines that fit, from the bottom up.
gfx::Picture chat(const std::vector<Compositor::ChatLine>& lines, QSizeF size, double fontSize);
gfx::Picture match(const MatchSettings& match);

} // namespace vellmore::TextRenderer
