#include "camera-extension/WaitingCard.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vellmore::camera {
namespace {

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(0.97 * level));
}

// The mark in one colour: the initial under a crescent, inside its square.
void paintMark(QPainter& painter, const QRectF& square)
{
    const QColor ink = QColor::fromRgbF(1.0f, 0.91f, 0.69f);
    const double side = square.width();
    constexpr double large = 100;
    QPainterPath moon;
    moon.addEllipse(QPointF(), large, large);
    QPainterPath bite;
    bite.addEllipse(QPointF(0.55 * large, -0.45 * large), large, large);
    const double radius = 0.094 * side;
    const QTransform place = QTransform::fromTranslate(square.left() + side - 2.3 * radius, square.top() + 2.3 * radius)
                                 .scale(radius / large, radius / large);
    painter.fillPath(place.map(moon - bite), ink);

    QFont font;
    font.setPixelSize(int(large));
    font.setWeight(QFont::Black);
    QPainterPath letter;
    letter.addText(0, 0, font, "V");
    letter.translate(-letter.boundingRect().center());
    const double scale = 0.52 * side / large;
    painter.fillPath(
        QTransform::fromTranslate(square.left() + side / 2, square.top() + 0.56 * side).scale(scale, scale).map(letter), ink);

    QPainterPath frame;
    const double line = std::max(side / 40, 1.0);
    frame.addRoundedRect(square.adjusted(line / 2, line / 2, -line / 2, -line / 2), 0.225 * side, 0.225 * side);
    painter.strokePath(frame, QPen(ink, line));
}

// Centred on `width`; `baseline` goes down the card by 1.6 font sizes per line.
void drawLine(QPainter& painter, const QString& text, double fontSize, double level, double width, double& baseline)
{
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    painter.setFont(font);
    painter.setPen(grey(level));
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    painter.drawText(QPointF((width - textWidth) / 2, baseline), text);
    baseline += 1.6 * fontSize;
}

} // namespace

QString waitingMessage(const QStringList& languages)
{
    return !languages.isEmpty() && languages.front().startsWith("fr") ? "Allume la caméra virtuelle dans Vellmore Live"
                                                                      : "Turn on the virtual camera in Vellmore Live";
}

QStringList preferredLanguages()
{
    QStringList languages;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        for (const QString& entry : qEnvironmentVariable(name).split(':', Qt::SkipEmptyParts)) {
            if (entry != "C" && entry != "POSIX")
                languages.push_back(entry);
        }
    }
    return languages;
}

QImage waitingCard(QSize size, const QString& message)
{
    QImage card(size, QImage::Format_ARGB32_Premultiplied);
    card.fill(QColor::fromRgbF(0.043f, 0.043f, 0.043f));
    const double w = size.width();
    const double h = size.height();
    const double m = std::min(w, h);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The layout is measured from the bottom edge, y upwards; the card's rows go downwards.
    const double markSide = 0.16 * m;
    paintMark(painter, QRectF(w / 2 - 0.08 * m, h - (h / 2 - 0.02 * m) - markSide, markSide, markSide));
    double baseline = h - (h / 2 - 0.11 * m);
    drawLine(painter, "Vellmore Live", 0.065 * m, 0.945, w, baseline);
    drawLine(painter, message, 0.03 * m, 0.533, w, baseline);
    return card;
}

} // namespace vellmore::camera
