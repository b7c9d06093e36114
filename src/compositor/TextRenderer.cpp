#include "compositor/TextRenderer.h"

#include "compositor/Pictograms.h"
#include "compositor/TextBlock.h"
#include "platform/gfx/Effects.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vellmore::TextRenderer {
namespace {

/// Eight canvases' worth.
constexpr double mostPixels = 16 << 20;

QColor grey(float level, float alpha)
{
    return QColor::fromRgbF(level, level, level, alpha);
}

QSizeF padded(QSizeF size, QPointF padding)
{
    return {std::ceil(size.width() + 2 * padding.x()), std::ceil(size.height() + 2 * padding.y())};
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(rect, radius, radius);
}

/// Draws `image` over its own black shadow, which falls `drop` pixels lower.
void drawWithShadow(QPainter& painter, const QImage& image, float opacity, double blurRadius, double drop)
{
    painter.drawImage(QPoint(0, qRound(drop)), gfx::shadowOf(image, grey(0, opacity), blurRadius / 2));
    painter.drawImage(0, 0, image);
}

struct SceneText {
    SceneText(const QString& text, double pointSize, bool bold, const QColor& color, bool background)
        : block({text, programFont(pointSize, bold ? QFont::DemiBold : QFont::Normal), color})
        , padding(background ? QPointF(0.6, 0.3) * pointSize : QPointF(0.15, 0.15) * pointSize)
        , size(padded(block.size(), padding))
    {
    }

    TextBlock block;
    QPointF padding;
    QSizeF size;
};

} // namespace

QImage draw(QSizeF size, const std::function<void(QPainter&)>& drawing)
{
    const bool isReasonable = size.width() >= 1 && size.height() >= 1 && size.width() * size.height() <= mostPixels
        && std::max(size.width(), size.height()) <= VideoFrame::largestSide;
    if (!isReasonable)
        return {};
    QImage bitmap(static_cast<int>(size.width()), static_cast<int>(size.height()), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    drawing(painter);
    painter.end();
    return bitmap;
}

gfx::Picture image(const QString& text, double pointSize, bool bold, const QColor& color, bool background)
{
    if (!isUsablePointSize(pointSize))
        return {};
    const SceneText layout(text, pointSize, bold, color, background);
    const auto drawLetters = [&](QPainter& painter) { layout.block.draw(painter, layout.padding); };
    return gfx::Picture(draw(layout.size, [&](QPainter& painter) {
        if (!background) {
            drawWithShadow(painter, draw(layout.size, drawLetters), 0.6F, 0.12 * pointSize, 0.04 * pointSize);
            return;
        }
        fillRounded(painter, {{}, layout.size}, 0.28 * layout.size.height(), grey(0.04F, 0.72F));
        drawLetters(painter);
    }));
}

QSizeF measure(const TextItem& item, double canvasHeight)
{
    const double pointSize = item.size * canvasHeight;
    return isUsablePointSize(pointSize) ? SceneText(item.text, pointSize, item.bold, Qt::white, item.background).size
                                        : QSizeF(0, 0);
}

gfx::Picture caption(const QString& text, double pointSize, const QColor& color, double maxWidth)
{
    if (!isUsablePointSize(pointSize))
        return {};
    const TextBlock block({{text, programFont(pointSize, QFont::ExtraBold), color}}, {.wrapWidth = maxWidth, .centred = true});
    const QPointF padding = QPointF(0.3, 0.3) * pointSize;
    const QSizeF size = padded(block.size(), padding);
    return gfx::Picture(draw(size, [&](QPainter& painter) {
        const QImage letters = draw(size, [&](QPainter& inner) { block.draw(inner, padding); });
        drawWithShadow(painter, gfx::outlineOf(letters, Qt::black, 0.08 * pointSize), 0.7F, 0.15 * pointSize, 0.05 * pointSize);
        painter.drawImage(0, 0, letters);
    }));
}

gfx::Picture alert(const QString& text, const QString& symbol, double pointSize, double maxWidth)
{
    if (!isUsablePointSize(pointSize))
        return {};
    const QColor accent = QColor::fromRgbF(0.569F, 0.275F, 1);
    const double padding = 0.45 * pointSize;
    const QRectF disc(padding, padding, 1.9 * pointSize, 1.9 * pointSize);
    const double textStart = disc.right() + 1.4 * padding;

    const QFont font = programFont(pointSize, QFont::Bold);
    const QString line = QString(text).replace('\n', ' ');
    const double fullWidth = TextBlock({line, font}).width();
    const QSizeF size(std::min(std::ceil(fullWidth + textStart + 2 * padding), maxWidth), std::ceil(disc.bottom() + padding));
    const double room = size.width() - textStart - padding;
    const TextBlock block({fullWidth <= room ? line : QFontMetricsF(font).elidedText(line, Qt::ElideRight, room), font});

    return gfx::Picture(draw(size, [&](QPainter& painter) {
        // The border stays inside the bitmap, so that it is as thick along the straight edges as around the ends.
        const double border = std::max(2.0, 0.08 * pointSize);
        const QRectF pill = QRectF(painter.window()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.setBrush(grey(0.05F, 0.88F));
        painter.setPen(QPen(accent, border));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        fillRounded(painter, disc, disc.width() / 2, accent);
        painter.fillPath(pictogram(symbol, disc.center(), 0.5 * disc.width()), Qt::white);
        block.draw(painter, {textStart, (size.height() - block.height()) / 2});
    }));
}

gfx::Picture chat(const std::vector<Compositor::ChatLine>& lines, QSizeF size, double fontSize)
{
    const QFont nameFont = programFont(fontSize, QFont::DemiBold);
    const QFont textFont = programFont(fontSize, QFont::Normal);
    return gfx::Picture(draw(size, [&](QPainter& painter) {
        double bottom = painter.window().height();
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            const TextBlock block(
                {{line->user, nameFont, line->color}, {"  " + line->text, textFont}}, {.wrapWidth = size.width() - fontSize});
            const QSizeF bubble(std::min(std::ceil(block.width()) + fontSize, size.width()), block.height() + 0.5 * fontSize);
            const double top = bottom - bubble.height();
            if (top < 0)
                return;
            fillRounded(painter, {{0, top}, bubble}, 0.4 * fontSize, grey(0.04F, 0.7F));
            block.draw(painter, {0.5 * fontSize, top + 0.25 * fontSize});
            bottom = top - 0.35 * fontSize;
        }
    }));
}

} // namespace vellmore::TextRenderer
