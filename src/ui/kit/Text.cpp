// The text views. `Text` is drawn here rather than by QLabel, which can neither cut with an ellipsis nor change
// without laying out the whole window again. Main thread only.
#include "ui/kit/Labels.h"
#include "ui/kit/detail/Surface.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStaticText>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace vellmore::ui {

namespace {

/// How far a row may squeeze a text.
constexpr int narrowestWrapped = 48;
constexpr int narrowestCut = 16;
/// Against the font size.
constexpr double capitalHeight = 0.727;

class TextWidget final : public Leaf, public TextStyle {
public:
    void setText(const QString& text)
    {
        m_text = text;
        setAccessibleName(text);
        refreshButtonName(this);
        remeasure();
    }

    QString shownText() const override { return m_text; }
    void setLineLimit(int count) override
    {
        m_lineLimit = count;
        forgetLines();
        extentsChanged(this);
    }
    void setLeastScale(double fraction) override { m_leastScale = fraction; }
    void setSteadyDigits() override
    {
        m_hasSteadyDigits = true;
        remeasure();
    }
    void setTextAlignment(Qt::Alignment alignment) override
    {
        m_alignment = merged(alignment, m_alignment);
        m_shownLines.clear();
    }

private:
    // The wrapped lines and the shaped ones go together.
    void forgetLines()
    {
        m_lines.clear();
        m_shownLines.clear();
    }

    int lineHeight() const { return int(std::ceil(QFontMetricsF(font()).height())); }

    int idealWidth() const
    {
        if (!m_idealWidth) {
            QString text = m_text;
            for (QChar& character : text) {
                if (m_hasSteadyDigits && character.isDigit())
                    character = '4'; // the widest
            }
            double widest = 0;
            for (const QString& line : text.split('\n'))
                widest = std::max(widest, QFontMetricsF(font()).horizontalAdvance(line));
            m_idealWidth = int(std::ceil(widest));
        }
        return *m_idealWidth;
    }

    /// A clock or a level changes many times a second at the same width: that must only repaint.
    void remeasure()
    {
        const std::optional<int> widthBefore = std::exchange(m_idealWidth, std::nullopt);
        const bool wasOneLine = m_lines.size() == 1;
        forgetLines();
        if (widthBefore && (*widthBefore != idealWidth() || !wasOneLine || lines(contentsRect().width()).size() != 1))
            extentsChanged(this);
        update();
    }

    const QStringList& lines(int width) const
    {
        if (m_lines.isEmpty() || m_linesWidth != width) {
            m_linesWidth = width;
            m_lines = width >= idealWidth() || m_lineLimit == 1 ? m_text.split('\n') : wrapped(width);
            if (m_lineLimit > 0 && m_lines.size() > m_lineLimit) {
                const QString rest = m_lines.sliced(m_lineLimit - 1).join(' ');
                m_lines.resize(m_lineLimit);
                m_lines.last() = rest;
            }
        }
        return m_lines;
    }

    QStringList wrapped(int width) const
    {
        // French punctuation stays with its word.
        QString text = m_text;
        text.replace("« ", "«\u00a0").replace(" »", "\u00a0»").replace(" %", "\u00a0%").replace(" :", "\u00a0:");
        text.replace('\n', QChar::LineSeparator);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setUseDesignMetrics(true);
        QTextLayout layout(text, font());
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << text.sliced(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

    Extent contentWidth() const override
    {
        return {std::min(idealWidth(), m_lineLimit == 1 ? narrowestCut : narrowestWrapped), idealWidth()};
    }

    Extent contentHeight(int width) const override
    {
        const int height = int(lines(width).size()) * lineHeight();
        return {height, height};
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange && m_idealWidth) {
            m_idealWidth.reset();
            forgetLines();
            extentsChanged(this);
        }
        Leaf::changeEvent(event);
    }

    /// The lines as drawn at a width, shaped once: a text over a preview is painted again with each frame.
    struct ShownLine {
        QStaticText text;
        int x = 0;
    };

    void paintContent(QPainter& painter, const QRectF& inside) override
    {
        QFont shownFont = font();
        if (m_leastScale < 1 && idealWidth() > inside.width()) {
            const double size = font().pixelSize();
            shownFont.setPixelSize(
                int(std::max(std::floor(size * inside.width() / idealWidth()), std::ceil(size * m_leastScale))));
        }
        const QFontMetricsF metrics(shownFont);
        const QStringList& shown = lines(int(inside.width()));
        if (m_shownLines.empty() || m_shownWidth != inside.width() || m_shownFont != shownFont) {
            m_shownLines.clear();
            for (QString line : shown) {
                if (metrics.horizontalAdvance(line) > inside.width() + 1)
                    line = metrics.elidedText(line, Qt::ElideRight, inside.width());
                const int x =
                    alignedOffset(m_alignment, Qt::Horizontal, qRound(inside.width() - metrics.horizontalAdvance(line)));
                QStaticText text(line);
                text.setTextFormat(Qt::PlainText);
                text.prepare(QTransform(), shownFont);
                m_shownLines.push_back({std::move(text), x});
            }
            m_shownWidth = inside.width();
            m_shownFont = shownFont;
        }
        const int slack = int(inside.height()) - int(shown.size()) * lineHeight();
        // Capitals are centred in their line, so that texts of different sizes in one row agree.
        int baseline = int(inside.top()) + alignedOffset(m_alignment, Qt::Vertical, slack)
            + qRound((lineHeight() + capitalHeight * shownFont.pixelSize()) / 2);
        painter.setFont(shownFont);
        painter.setPen(QColor(ink()));
        for (const ShownLine& line : m_shownLines) {
            painter.drawStaticText(QPointF(inside.left() + line.x, baseline - metrics.ascent()), line.text);
            baseline += lineHeight();
        }
    }

    QString m_text;
    int m_lineLimit = 0;
    double m_leastScale = 1;
    bool m_hasSteadyDigits = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    mutable std::optional<int> m_idealWidth;
    mutable QStringList m_lines;
    mutable int m_linesWidth = 0;
    std::vector<ShownLine> m_shownLines;
    double m_shownWidth = 0;
    QFont m_shownFont;
};

class SelectableLabel final : public QLabel, public Measurable {
public:
    SelectableLabel()
    {
        setTextFormat(Qt::RichText);
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setCursor(Qt::IBeamCursor);
    }

    void setSpans(const std::vector<TextSpan>& spans)
    {
        QString html;
        QString plain;
        for (const TextSpan& span : spans) {
            QString style = "white-space:pre-wrap";
            if (span.color)
                style += ";color:" + QColor(*span.color).name(QColor::HexArgb);
            if (span.weight != Weight::regular)
                style += ";font-weight:" + QString::number(int(span.weight));
            html += "<span style=\"" + style + "\">" + span.text.toHtmlEscaped() + "</span>";
            plain += span.text;
        }
        setText(html);
        setAccessibleName(plain);
        forget();
    }

private:
    void forget()
    {
        m_idealWidth.reset();
        m_heights.clear();
        extentsChanged(this);
    }

    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            forget();
    }

    Extent contentWidth() const override
    {
        if (!m_idealWidth) {
            QTextDocument document;
            document.setDocumentMargin(0);
            document.setDefaultFont(font());
            document.setHtml(text());
            m_idealWidth = int(std::ceil(document.idealWidth())) + 1;
        }
        return {std::min(*m_idealWidth, narrowestWrapped), *m_idealWidth};
    }

    // Remembered, since a chat asks hundreds of these at each new message.
    Extent contentHeight(int width) const override
    {
        constexpr int widthsRemembered = 8;
        if (!m_heights.contains(width)) {
            if (m_heights.size() == widthsRemembered)
                m_heights.clear();
            m_heights.insert(width, std::max(heightForWidth(width), 0));
        }
        return {m_heights[width], m_heights[width]};
    }

    mutable std::optional<int> m_idealWidth;
    mutable QHash<int, int> m_heights;
};

} // namespace

View Text(Value<QString> text)
{
    auto* widget = new TextWidget;
    follow(widget, text, [widget](const QString& value) { widget->setText(value); });
    return widget;
}

View Caption(Value<QString> text)
{
    return Text(std::move(text)).font(11).color(Theme::muted);
}

View SelectableText(Value<QString> text)
{
    return StyledText([text] { return std::vector<TextSpan>{{text()}}; });
}

View StyledText(Value<std::vector<TextSpan>> spans)
{
    auto* label = new SelectableLabel;
    follow(label, spans, [label](const std::vector<TextSpan>& value) { label->setSpans(value); });
    return label;
}

} // namespace vellmore::ui
