// The score banner: a slanted tag, then a plate with the two names around the score.
#include "base/Text.h"
#include "compositor/TextBlock.h"
#include "compositor/TextRenderer.h"
#include "model/ColorHex.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vellmore::TextRenderer {
namespace {

constexpr double height = 120;
constexpr double inset = 0.12 * height; ///< Of the tag and the score box, from the top and the bottom.
constexpr double plateRadius = 0.1 * height;
constexpr double stripeRoom = 13.2;
constexpr double stripeWidth = 1.6 * stripeRoom;
constexpr double spacing = 38.4;
constexpr double tagGap = 9.6;
constexpr double tagPadding = 46.08;
constexpr double scorePadding = 53.76;
constexpr double narrowestName = 192;
constexpr double narrowestScore = 204;

constexpr QColor tagColor(191, 255, 51);
constexpr QColor tagTextColor(20, 20, 20);
constexpr QColor plateColor(15, 18, 26, 240);
constexpr QColor scoreColor(15, 15, 15);
constexpr QColor fallbackHomeColor(10, 132, 255);
constexpr QColor fallbackAwayColor(255, 69, 58);

QFont spacedFont(double shareOfHeight, QFont::Weight weight)
{
    const double pointSize = shareOfHeight * height;
    return programFont(pointSize, weight, 0.04 * pointSize);
}

void drawLevel(QPainter& painter, const TextBlock& text, double left)
{
    text.draw(painter, {left, (height - text.height()) / 2});
}

/// Sets every digit in a cell of one width, so that nothing shifts when the score changes.
class TabularText {
public:
    TabularText(const QString& text, const QFont& font)
        : m_text(text)
        , m_font(font)
    {
        for (const QChar digit : QStringView(u"0123456789"))
            m_digitWidth = std::max(m_digitWidth, QFontMetricsF(font).horizontalAdvance(QString(digit)));
    }

    double width() const
    {
        return std::accumulate(
            m_text.begin(), m_text.end(), 0.0, [&](double sum, QChar character) { return sum + cell(character); });
    }

    void draw(QPainter& painter, double left) const
    {
        for (const QChar character : m_text) {
            const TextBlock block({character, m_font, scoreColor});
            drawLevel(painter, block, left + (cell(character) - block.width()) / 2);
            left += cell(character);
        }
    }

private:
    double cell(QChar character) const
    {
        return character.isDigit() ? m_digitWidth : QFontMetricsF(m_font).horizontalAdvance(QString(character));
    }

    QString m_text;
    QFont m_font;
    double m_digitWidth = 0;
};

void drawTag(QPainter& painter, const TextBlock& label, double width)
{
    painter.setBrush(tagColor);
    painter.drawPolygon(QPolygonF{{0, inset}, {width - inset, inset}, {width, height - inset}, {0, height - inset}});
    drawLevel(painter, label, (width - inset / 2 - label.width()) / 2);
}

void drawPlate(QPainter& painter, const QRectF& plate, const MatchSettings& match)
{
    QPainterPath outline;
    outline.addRoundedRect(plate, plateRadius, plateRadius);
    const auto fill = [&](double left, double width, const QColor& color) {
        painter.setClipRect(QRect(QPoint(qRound(left), 0), QPoint(qRound(left + width) - 1, qRound(height))));
        painter.fillPath(outline, color);
    };
    fill(plate.left(), stripeWidth, colorFromHex(match.homeColor).value_or(fallbackHomeColor));
    fill(plate.left() + stripeWidth, plate.width() - 2 * stripeWidth, plateColor);
    fill(plate.right() - stripeWidth, stripeWidth, colorFromHex(match.awayColor).value_or(fallbackAwayColor));
    painter.setClipping(false);
}

} // namespace

gfx::Picture match(const MatchSettings& match)
{
    const QFont nameFont = spacedFont(0.36, QFont::ExtraBold);
    const TextBlock home({match.home.toUpper(), nameFont});
    const TextBlock away({match.away.toUpper(), nameFont});
    const TabularText score = match.showScore
        ? TabularText(formatText("%d – %d", match.homeScore, match.awayScore), spacedFont(0.42, QFont::ExtraBold))
        : TabularText("VS", nameFont);
    const QString labelText = trimSpaces(match.label).toUpper();
    const TextBlock label({labelText, spacedFont(0.24, QFont::Black), tagTextColor});

    const double nameWidth = std::max({narrowestName, home.width(), away.width()});
    const double tagWidth = label.width() + tagPadding;
    const double plateLeft = labelText.isEmpty() ? 0 : tagWidth + tagGap;
    const double side = stripeRoom + spacing + nameWidth + spacing;
    const QRectF scoreBox(plateLeft + side, inset, std::max(narrowestScore, score.width() + scorePadding), height - 2 * inset);
    const double width = std::ceil(scoreBox.right() + side);

    return gfx::Picture(draw({width, height}, [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        drawPlate(painter, {plateLeft, 0, width - plateLeft, height}, match);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(scoreBox, 0.08 * height, 0.08 * height);
        if (!labelText.isEmpty())
            drawTag(painter, label, tagWidth);
        drawLevel(painter, home, scoreBox.left() - spacing - home.width());
        score.draw(painter, scoreBox.center().x() - score.width() / 2);
        drawLevel(painter, away, scoreBox.right() + spacing);
    }));
}

} // namespace vellmore::TextRenderer
