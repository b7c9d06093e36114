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

/// The stretch of the line that the glyphs take up.
QRectF advanceOf(const QList<QGlyphRun>& runs)
{
    QRectF stretch;
    for (const QGlyphRun& run : runs) {
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
        for (qsizetype i = 0; i < advances.size(); ++i)
            stretch |= QRectF(run.positions().at(i).x(), 0, advances[i].x(), 1);
    }
    return stretch;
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

std::vector<TextBlock::Character> TextBlock::characters() const
{
    const QTextLine line = m_layout.lineAt(0);
    std::vector<Character> characters;
    QList<QGlyphRun> previous;
    int start = 0;
    for (const QString& text : graphemes(m_layout.text().left(line.textLength()))) {
        const auto length = static_cast<int>(text.size());
        const QList<QGlyphRun> runs = line.glyphRuns(start, length);
        const QRectF advance = advanceOf(runs);
        if (advance.isEmpty() || std::exchange(previous, runs) == runs)
            characters.push_back({text, line.cursorToX(start)});
        else
            characters.push_back({text, advance.left(), advance.width(), runs});
        start += length;
    }
    return characters;
}

} // namespace vellmore
