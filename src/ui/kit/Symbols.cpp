#include "ui/kit/Symbols.h"

#include "base/AppInfo.h"
#include "base/Files.h"

#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace vellmore::ui {

namespace {

QByteArray resource(const QString& name)
{
    return readFile(resourcePath(name)).value_or(QByteArray());
}

const QHash<QString, QByteArray>& table()
{
    static const auto drawings = [] {
        QHash<QString, QByteArray> rows;
        for (const QByteArray& line : resource("symbols.tsv").split('\n')) {
            if (const qsizetype tab = line.indexOf('\t'); tab > 0 && !line.startsWith('#'))
                rows.insert(QString::fromUtf8(line.first(tab)), line.sliced(tab + 1));
        }
        return rows;
    }();
    return drawings;
}

/// White on black. Empty for a name that is neither in the table nor that of an icon.
QByteArray svgOf(const QString& name)
{
    const QByteArray drawing = table().value(name, name.toUtf8());
    if (drawing.startsWith('<')) {
        return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#fff" stroke-width="2" )"
               R"(stroke-linecap="round" stroke-linejoin="round">)"
            + drawing + "</svg>";
    }
    const QList<QByteArray> columns = drawing.split('\t');
    QByteArray svg = resource("assets/icons/" + QString::fromUtf8(columns.first()) + ".svg");
    if (columns.last() == "filled")
        svg.replace(R"(fill="none")", R"(fill="#fff")");
    return svg.replace("currentColor", "#fff");
}

/// The drawing's brightness becomes the coverage of `color`, so that black strokes cut through white fills.
QPixmap rendered(const QString& name, int side, const QColor& color)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::black);
    if (const QByteArray svg = svgOf(name); !svg.isEmpty()) {
        QPainter painter(&image);
        QSvgRenderer(svg).render(&painter);
    } else if (!name.isEmpty()) {
        qWarning("No drawing for the symbol \"%s\"", qPrintable(name));
    }
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            row[x] = qRgba(color.red(), color.green(), color.blue(), qGreen(row[x]) * color.alpha() / 255);
    }
    return QPixmap::fromImage(image);
}

} // namespace

void paintSymbol(QPainter& painter, const QString& name, const QRectF& bounds, const QColor& color)
{
    const double scale = painter.device()->devicePixelRatioF();
    const int side = qRound(std::min(bounds.width(), bounds.height()) * scale);
    if (side <= 0)
        return;
    const QString key = QString("symbol %1 %2 %3").arg(name).arg(side).arg(color.rgba());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = rendered(name, side, color);
        QPixmapCache::insert(key, pixmap);
    }
    const QPoint corner = (bounds.center() * scale - QPointF(side, side) / 2).toPoint();
    painter.drawPixmap(QRectF(QPointF(corner) / scale, QSizeF(side, side) / scale), pixmap, pixmap.rect());
}

QStringList symbolNames()
{
    QStringList names = table().keys();
    names.removeIf([](const QString& name) { return !QSvgRenderer(svgOf(name)).isValid(); });
    names.sort();
    return names;
}

} // namespace vellmore::ui
