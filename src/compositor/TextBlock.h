// Text laid out for the program picture: in Inter, with colour emoji, and shaped in every script. One thread at a time.
#pragma once

#include <QColor>
#include <QFont>
#include <QTextLayout>

namespace vellmore {

/// Whether text can be set at this size, in pixels.
bool isUsablePointSize(double pointSize);
QFont programFont(double pointSize, QFont::Weight weight, double letterSpacing = 0);

class TextBlock {
public:
    struct Run {
        QString text;
        QFont font;
        QColor color = Qt::white;
    };
    struct Options {
        std::optional<double> wrapWidth{};
        bool centred = false;
    };

    /// Every line is as high as the first run's font, whatever other fonts fill in.
    TextBlock(const std::vector<Run>& runs, const Options& options);
    explicit TextBlock(const Run& run)
        : TextBlock({run}, {})
    {
    }

    QSizeF size() const { return m_size; }
    double width() const { return m_size.width(); }
    double height() const { return m_size.height(); }

    void draw(QPainter& painter, QPointF topLeft) const;

    /// One character as a reader counts them, in the shape and at the place that it has among its neighbours.
    struct Character {
        QString text;
        double left = 0;
        double width = 0;
        /// A ligature belongs to its first character, and leaves the others without any.
        QList<QGlyphRun> glyphs{};
    };
    /// Those of the first line, in reading order.
    std::vector<Character> characters() const;

private:
    void breakLines(const Options& options);

    QTextLayout m_layout;
    QSizeF m_size;
};

} // namespace vellmore
