#include "ui/kit/Logos.h"

#include "model/Destination.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SVGShape.h"
#include "ui/kit/Symbols.h"

#include <QIcon>
#include <QPainter>

namespace vellmore::ui {

namespace {

constexpr char twitchGlyph[] =
    "M11.571 4.714h1.715v5.143H11.57zm4.715 0H18v5.143h-1.714zM6 0L1.714 4.286v15.428h5.143V24l4.286-4.286"
    "h3.428L22.286 12V0zm14.571 11.143l-3.428 3.428h-3.429l-3 3v-3H6.857V1.714h13.714Z";
constexpr char kickGlyph[] =
    "M1.333 0h8v5.333H12V2.667h2.667V0h8v8H20v2.667h-2.667v2.666H20V16h2.667v8h-8v-2.667H12v-2.666H9.333V24h-8Z";
constexpr char tiktokGlyph[] =
    "M12.5.8h3.9c.2 3.2 2.5 5.4 5.8 5.6v3.9c-2.2 0-4.1-.7-5.8-1.9v7.6c0 4-3.2 7.2-7.2 7.2"
    "C5.2 23.2 2 20 2 16c0-4.4 3.9-7.8 8.3-7.1v4C8.1 12.2 5.9 13.8 5.9 16c0 1.8 1.5 3.3 3.3 3.3 1.8 0 3.3-1.5 3.3-3.3z";

QPainterPath roundedRect(const QRectF& bounds, double radius)
{
    QPainterPath path;
    path.addRoundedRect(bounds, radius, radius);
    return path;
}

QPainterPath disc(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

constexpr QRectF unitSquare(0, 0, 1, 1);

void paintGlyph(QPainter& painter, const char* glyph, Color color, QPointF offset = {})
{
    painter.fillPath(SVGShape{glyph}.path(unitSquare.translated(offset)), QColor(color));
}

void paintYouTube(QPainter& painter)
{
    painter.fillPath(roundedRect({0, 0.15, 1, 0.7}, 0.22), QColor(255, 0, 0));
    painter.fillPath(triangle({0.38, 0.34, 0.3, 0.32}), Qt::white);
}

void paintInstagram(QPainter& painter)
{
    QLinearGradient gradient(unitSquare.bottomLeft(), unitSquare.topRight());
    gradient.setStops({{0, Color::rgb(0.996, 0.855, 0.459)}, {1.0 / 3, Color::rgb(0.98, 0.494, 0.118)},
        {2.0 / 3, Color::rgb(0.839, 0.161, 0.463)}, {1, Color::rgb(0.588, 0.184, 0.749)}});
    painter.fillPath(roundedRect(unitSquare, 0.28), gradient);
    const QPen line(Qt::white, 0.08);
    painter.strokePath(roundedRect({0.2, 0.2, 0.6, 0.6}, 0.2), line);
    painter.strokePath(disc({0.5, 0.5}, 0.16), line);
    painter.fillPath(disc({0.68, 0.32}, 0.04), Qt::white);
}

void paintPlatformLogo(QPainter& painter, Platform platform, const QRectF& square)
{
    if (platform == Platform::custom)
        return paintSymbol(painter, "server.rack", square, Theme::muted);
    painter.translate(square.topLeft());
    painter.scale(square.width(), square.height());
    if (platform == Platform::youtube)
        return paintYouTube(painter);
    if (platform == Platform::instagram)
        return paintInstagram(painter);
    if (platform != Platform::tiktok)
        return paintGlyph(painter, platform == Platform::twitch ? twitchGlyph : kickGlyph, Theme::color(platform));
    paintGlyph(painter, tiktokGlyph, Color::rgb(0.145, 0.957, 0.933), {-0.04, -0.03});
    paintGlyph(painter, tiktokGlyph, Theme::color(platform), {0.04, 0.03});
    paintGlyph(painter, tiktokGlyph, Theme::text);
}

void paintTile(QPainter& painter, double side)
{
    QLinearGradient gradient(0, 0, 0, side);
    gradient.setStops({{0, Color::rgb(0.2, 0.12, 0.36)}, {1, Color::rgb(0.03, 0.03, 0.06)}});
    painter.fillPath(roundedRect({0, 0, side, side}, 0.225 * side), gradient);
    const double line = std::max(side / 64, 0.5);
    painter.strokePath(
        roundedRect({line / 2, line / 2, side - line, side - line}, 0.225 * side), QPen(QColor(Theme::white.opacity(0.1)), line));
}

void paintCrescent(QPainter& painter, double side)
{
    // Cut at a large scale: the subtraction flattens curves to about one unit.
    constexpr double large = 100;
    const double radius = 0.094 * side;
    const QPainterPath crescent = disc({}, large) - disc({0.55 * large, -0.45 * large}, large);
    const QTransform place = QTransform::fromTranslate(side - 2.6 * radius, 2.6 * radius).scale(radius / large, radius / large);
    painter.fillPath(place.map(crescent), QColor(Color::rgb(1, 0.93, 0.72)));
}

void paintInitial(QPainter& painter, double side)
{
    constexpr int large = 100;
    QFont font("Inter");
    font.setPixelSize(large);
    font.setWeight(QFont::Black);
    QPainterPath letter;
    letter.addText(0, 0, font, L("V"));
    letter.translate(-letter.boundingRect().center());
    const double scale = 0.62 * side / large;
    painter.fillPath(
        QTransform::fromTranslate(side / 2, 0.53 * side).scale(scale, scale).map(letter), QColor(Color::rgb(0.97, 0.97, 0.97)));
}

void paintLiveDot(QPainter& painter, double side)
{
    const QPointF centre(0.79 * side, 0.79 * side);
    const double glowRadius = 0.2 * side;
    QRadialGradient glow(centre, glowRadius);
    glow.setStops({{0.3, Theme::live.opacity(0.6)}, {1, Theme::live.opacity(0)}});
    painter.fillPath(disc(centre, glowRadius), glow);
    painter.fillPath(disc(centre, 0.1 * side), QColor(Theme::live));
}

} // namespace

void paintVellmoreLogo(QPainter& painter, const QRectF& square, bool dimmed)
{
    const double side = square.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    paintTile(painter, side);
    paintCrescent(painter, side);
    paintInitial(painter, side);
    painter.setOpacity(painter.opacity() * (dimmed ? 0.3 : 1));
    paintLiveDot(painter, side);
    painter.restore();
}

View PlatformLogo(Platform platform, int size)
{
    return Canvas([=](QPainter& painter, const QRectF& square) { paintPlatformLogo(painter, platform, square); })
        .size(size, size)
        .name(platformName(platform));
}

View VellmoreLogo(int size, Value<bool> dimmed)
{
    // Through a state of its own, so that a clock read by `dimmed` repaints only when the answer changes.
    const State<bool> isDimmed(false);
    View logo = Canvas([=](QPainter& painter, const QRectF& square) { paintVellmoreLogo(painter, square, isDimmed()); });
    follow(logo.widget(), dimmed, [=](bool value) { isDimmed.set(value); });
    return logo.size(size, size).name("Vellmore Live");
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintVellmoreLogo(painter, pixmap.rect());
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace vellmore::ui
