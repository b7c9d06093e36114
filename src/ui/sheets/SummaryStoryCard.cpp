#include "ui/sheets/SummaryStoryCard.h"

#include "base/Files.h"
#include "live/LiveSummary.h"
#include "platform/desktop/Workspace.h"
#include "recording/ClipsFolder.h"
#include "ui/kit/Logos.h"

#include <QBuffer>
#include <QClipboard>
#include <QIcon>
#include <QLocale>

namespace vellmore::ui::SummaryStoryCard {
namespace {

constexpr QSize cardSize{1080, 1920};
constexpr double inset = 80;
constexpr double contentWidth = cardSize.width() - 2 * inset;
constexpr double centre = cardSize.width() / 2.0;
constexpr QSizeF tileSize{420, 230};
constexpr double tileGap = 28;

// One item of the card's column. It paints itself centred, downwards from `top`.
struct Block {
    double height = 0;
    std::function<void(QPainter&, double top)> paint = [](QPainter&, double) {};
};

QFont cardFont(int size, Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    return font;
}

Block stack(double spacing, const std::vector<Block>& blocks)
{
    double height = -spacing;
    for (const Block& block : blocks)
        height += block.height + spacing;
    return {height, [=](QPainter& painter, double top) {
                for (const Block& block : blocks) {
                    block.paint(painter, top);
                    top += block.height + spacing;
                }
            }};
}

// Shrinks to half its size at most to fit `width`.
Block line(const QString& text, int size, Weight weight, double opacity = 1, double width = contentWidth)
{
    const QFontMetricsF natural(cardFont(size, weight));
    const double scale = std::clamp(width / std::max(natural.horizontalAdvance(text), 1.0), 0.5, 1.0);
    return {natural.height(), [=](QPainter& painter, double top) {
                painter.setFont(cardFont(int(size * scale), weight));
                painter.setPen(QColor(Theme::white.opacity(opacity)));
                painter.drawText(QRectF(0, top, cardSize.width(), natural.height()), Qt::AlignCenter, text);
            }};
}

void fillRounded(QPainter& painter, const QRectF& box, double radius, Color color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(color));
    painter.drawRoundedRect(box, radius, radius);
}

Block icon()
{
    constexpr int side = 200;
    return {side, [](QPainter& painter, double top) {
                painter.drawPixmap(
                    QRect(int(centre) - side / 2, int(top), side, side), applicationIcon().pixmap(QSize(side, side), 2));
            }};
}

Block stat(const QString& label, const QString& value)
{
    const double textWidth = tileSize.width() - 2 * tileGap;
    const Block texts = stack(8, {line(value, 88, Weight::bold, 1, textWidth), line(label, 34, Weight::regular, 0.7)});
    return {tileSize.height(), [=](QPainter& painter, double top) {
                fillRounded(painter, {{centre - tileSize.width() / 2, top}, tileSize}, 40, Theme::white.opacity(0.08));
                texts.paint(painter, top + (tileSize.height() - texts.height) / 2);
            }};
}

Block stat(const QString& label, qint64 count)
{
    return stat(label, QString::number(count));
}

Block sideBySide(const Block& left, const Block& right)
{
    return {left.height, [=](QPainter& painter, double top) {
                const double shift = (tileSize.width() + tileGap) / 2;
                painter.translate(-shift, 0);
                left.paint(painter, top);
                painter.translate(2 * shift, 0);
                right.paint(painter, top);
                painter.translate(-shift, 0);
            }};
}

Block statistics(const LiveSummary& summary)
{
    std::vector rows{sideBySide(stat(L("Durée"), summary.durationText()), stat(L("Messages"), summary.totalMessages())),
        sideBySide(stat(L("Personnes"), std::ssize(summary.chatters)), stat(L("Follows"), summary.follows))};
    if (summary.subs + summary.gifts + summary.raids > 0)
        rows.push_back(sideBySide(stat(L("Subs"), summary.subs + summary.gifts), stat(L("Raids"), summary.raids)));
    return stack(tileGap, rows);
}

// The row shrinks as a whole when there are too many platforms for it.
Block badges(const std::vector<Platform>& platforms)
{
    constexpr double gap = 18;
    const QFont font = cardFont(34, Weight::semibold);
    const auto sizeOf = [font](Platform platform) {
        return QFontMetricsF(font).size(Qt::TextSingleLine, platformName(platform)).grownBy({26, 12, 26, 12});
    };
    double width = -gap;
    for (const Platform platform : platforms)
        width += sizeOf(platform).width() + gap;
    const double scale = width > contentWidth ? contentWidth / width : 1;
    return {sizeOf(Platform::twitch).height() * scale, [=](QPainter& painter, double top) {
                painter.save();
                painter.translate(centre - width * scale / 2, top);
                painter.scale(scale, scale);
                painter.setFont(font);
                for (const Platform platform : platforms) {
                    const QRectF box({}, sizeOf(platform));
                    fillRounded(painter, box, box.height() / 2, Theme::color(platform).opacity(0.85));
                    painter.setPen(Qt::white);
                    painter.drawText(box, Qt::AlignCenter, platformName(platform));
                    painter.translate(box.width() + gap, 0);
                }
                painter.restore();
            }};
}

QString dateText(const QDateTime& moment)
{
    return QLocale().toString(moment.date(), QLocale::LongFormat) + " · "
        + QLocale().toString(moment.time(), QLocale::ShortFormat);
}

bool savePng(const QImage& image, const QString& path)
{
    QBuffer png;
    return image.save(&png, "PNG") && !writeFileAtomically(path, png.data());
}

} // namespace

QImage render(const LiveSummary& summary)
{
    const Block content = stack(56,
        {icon(),
            stack(12, {line(L("Bilan du live"), 76, Weight::bold), line(dateText(summary.started), 36, Weight::regular, 0.7)}),
            statistics(summary), badges(summary.platforms), Block{40},
            line(L("Streamé avec Vellmore Live"), 38, Weight::medium, 0.85)});

    QImage image(cardSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QLinearGradient background(0, 0, 0, cardSize.height());
    background.setStops({{0, Color::rgb(0.2, 0.12, 0.36)}, {1, Color::rgb(0.03, 0.03, 0.06)}});
    painter.fillRect(image.rect(), background);
    content.paint(painter, (cardSize.height() - content.height) / 2);
    return image;
}

Outcome share(const LiveSummary& summary)
{
    const QString folder = clipsFolder();
    const QString path = folder + '/' + L("Bilan du live") + ' ' + summary.started.toString("yyyy-MM-dd HH-mm") + ".png";
    QDir().mkpath(folder);
    const QImage image = render(summary);
    if (!savePng(image, path))
        return {false, L("Impossible de créer l'image du bilan.")};
    QGuiApplication::clipboard()->setImage(image);
    desktop::revealFile(path);
    return {true, L("Image prête : elle est copiée (colle-la dans ta story) et ouverte dans le Finder.")};
}

} // namespace vellmore::ui::SummaryStoryCard
