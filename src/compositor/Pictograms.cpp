// Each shape is drawn around the origin, about 100 units across.
#include "compositor/Pictograms.h"

#include <QLineF>
#include <QPen>
#include <QTransform>

#include <map>

namespace vellmore {
namespace {

QPainterPath softPolygon(const QPolygonF& corners)
{
    QPainterPath path;
    path.addPolygon(corners);
    path.closeSubpath();
    return path.united(QPainterPathStroker(QPen(Qt::black, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)).createStroke(path));
}

QPainterPath heart()
{
    QPainterPath path({0, 52});
    path.cubicTo({-30, 32}, {-53, 10}, {-53, -15});
    path.cubicTo({-53, -46}, {-14, -56}, {0, -25});
    path.cubicTo({14, -56}, {53, -46}, {53, -15});
    path.cubicTo({53, 10}, {30, 32}, {0, 52});
    return path;
}

QPainterPath star()
{
    QPolygonF corners;
    for (int corner = 0; corner < 10; ++corner)
        corners << QLineF::fromPolar(corner % 2 == 0 ? 54 : 24, 90 + 36 * corner).p2();
    return softPolygon(corners);
}

QPainterPath diamond()
{
    return softPolygon({{0, -51}, {47, 0}, {0, 51}, {-47, 0}});
}

QPainterPath person(double x, double scale)
{
    QPainterPath path;
    path.addEllipse({0, -58}, 17, 18);
    path.moveTo(-32, 0);
    path.cubicTo({-32, -44}, {32, -44}, {32, 0});
    path.closeSubpath();
    return QTransform::fromTranslate(x, 34).scale(scale, scale).map(path);
}

QPainterPath threePeople()
{
    const QPainterPath front = person(0, 1);
    const QPainterPath clearance = front.united(QPainterPathStroker(QPen(Qt::black, 10)).createStroke(front));
    return front.united(person(-47, 0.8).united(person(47, 0.8)).subtracted(clearance));
}

} // namespace

QPainterPath pictogram(const QString& name, QPointF centre, double size)
{
    static const std::map<QString, QPainterPath (*)()> shapes{
        {"heart.fill", heart}, {"star.fill", star}, {"diamond.fill", diamond}, {"person.3.fill", threePeople}};
    const auto shape = shapes.find(name);
    if (shape == shapes.end())
        return {};
    return QTransform::fromTranslate(centre.x(), centre.y()).scale(size / 100, size / 100).map(shape->second());
}

} // namespace vellmore
