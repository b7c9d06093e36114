#include "compositor/TextBlock.h"

#include "base/Text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vellmore {
namespace {

const QString emojiFamily = QStringLiteral("Noto Color Emoji");
constexpr double largestPointSize = 4000;
/// Far more than fits on a canvas; laying out a pasted book would cost frames.
constexpr int longestRun = 5000;
/// Wider than any bitmap, and within Qt's fixed-point range.
constexpr double unlimitedWidth = 1 << 20;

/// Inter has plain forms of some emoji, such as the heart, and Qt ignores the selector that asks for the coloured one.
void markEmoji(const QString& text, QList<QTextLayout::FormatRange>& formats)
{
    constexpr QChar emojiSelector(0xFE0F);
    if (!text.contains(emojiSelector))
        return;
    QTextCharFormat format;
    format.setFontFamilies({emojiFamily});
    int start = 0;
    for (const QString& character : graphemes(text)) {
        const auto length = static_cast<int>(character.size());
        if (character.contains(emojiSelector))
            formats.append({start, length, format});
        start += length;
    }
}

} // namespace

bool isUsablePointSize(double pointSize)
{
    return pointSize > 0 && pointSize <= largestPointSize;
}

QFont programFont(double pointSize, QFont::Weight weight, double letterSpacing)
{
    QFont font({QStringLiteral("Inter"), emojiFamily});
    font.setPixelSize(std::max(qRound(pointSize), 1));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

TextBlock::TextBlock(const std::vector<Run>& runs, const Options& options)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const Run& run : runs) {
        const QString part = run.text.left(longestRun);
        QTextCharFormat format;
        format.setFontWeight(run.font.weight());
        format.setForeground(run.color);
        formats.append({static_cast<int>(text.size()), static_cast<int>(part.size()), format});
        text += part;
    }
    markEmoji(text, formats);

    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    m_layout.setText(text.replace('\n', QChar::LineSeparator));
    m_layout.setFont(runs.front().font);
    m_layout.setFormats(formats);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    breakLines(options);
}

void TextBlock::breakLines(const Options& options)
{
    double width = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(std::clamp(options.wrapWidth.value_or(unlimitedWidth), 1.0, unlimitedWidth));
        width = std::max(width, line.naturalTextWidth());
    }
    m_layout.endLayout();

    const QFontMetricsF metrics(m_layout.font());
    const double lineHeight = std::ceil(metrics.ascent() + metrics.descent());
    const double baseline = std::round(lineHeight - metrics.descent());
    for (int index = 0; index < m_layout.lineCount(); ++index) {
        QTextLine line = m_layout.lineAt(index);
        const double indent = options.centred ? (width - line.naturalTextWidth()) / 2 : 0;
        line.setPosition({indent, index * lineHeight + baseline - line.ascent()});
    }
    m_size = {width, m_layout.lineCount() * lineHeight};
}

void TextBlock::draw(QPainter& painter, QPointF topLeft) const
{
    m_layout.draw(&painter, topLeft);
}

std::pair<double, double> TextBlock::edgesOf(int start, int length) const
{
    const QTextLine line = m_layout.lineAt(0);
    QRectF box;
    for (const QGlyphRun& run : line.glyphRuns(start, length))
        box |= run.boundingRect();
    if (box.isEmpty())
        return std::minmax({line.cursorToX(start), line.cursorToX(start + length)});
    return {box.left(), box.right()};
}

void TextBlock::drawPart(QPainter& painter, QPointF topLeft, int start, int length) const
{
    for (const QGlyphRun& run : m_layout.lineAt(0).glyphRuns(start, length))
        painter.drawGlyphRun(topLeft, run);
}

} // namespace vellmore
