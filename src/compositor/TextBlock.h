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

    /// Where `length` UTF-16 units from `start` lie along the first line: their left and right edges.
    std::pair<double, double> edgesOf(int start, int length) const;
    /// Draws these units alone, in the shape and place that they have among their neighbours, with the painter's pen.
    void drawPart(QPainter& painter, QPointF topLeft, int start, int length) const;

private:
    void breakLines(const Options& options);

    QTextLayout m_layout;
    QSizeF m_size;
};

} // namespace vellmore
