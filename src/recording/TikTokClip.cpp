#include "recording/TikTokClip.h"

#include "base/Text.h"
#include "platform/media/ClipExport.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace vellmore::TikTokClip {
namespace {

constexpr double shortestSeconds = 0.5;
constexpr double fadeSeconds = 0.35;

// The card is laid out for this width, from the picture's centre downwards.
constexpr double designWidth = 1080;
constexpr QRectF iconFrame(-130, -300, 260, 260);

void drawLine(QPainter& painter, const QString& text, int pixelSize, QFont::Weight weight, float alpha, double bottom)
{
    QFont font("Inter");
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, alpha));
    painter.drawText(QPointF(-metrics.horizontalAdvance(text) / 2, bottom - metrics.descent()), text);
}

QImage endCard(QSize size, const QImage& icon)
{
    QImage card(size, QImage::Format_ARGB32_Premultiplied);
    card.fill(QColor::fromRgbF(0, 0, 0, 0.72f));
    QPainter painter(&card);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.scale(size.width() / designWidth, size.width() / designWidth);
    painter.drawImage(iconFrame, icon);
    drawLine(painter, L("Fait avec"), 46, QFont::Normal, 0.75f, 40);
    drawLine(painter, "Vellmore Live", 92, QFont::Bold, 1, 170);
    return card;
}

} // namespace

bool exportClip(
    const QString& source, const QString& destination, const std::optional<Signature>& signature, const std::stop_token& stop)
{
    try {
        media::ClipExport clip(source);
        if (clip.duration() <= shortestSeconds)
            return false;
        const double start = std::max(0.0, clip.duration() - signatureSeconds);
        const media::ClipExport::Overlay card{signature ? endCard(clip.size(), signature->icon) : QImage(),
            [start](double seconds) { return std::clamp((seconds - start) / fadeSeconds, 0.0, 1.0); }};
        clip.write(destination, signature ? &card : nullptr, stop);
        return true;
    } catch (const media::EncodingError&) {
        return false;
    }
}

} // namespace vellmore::TikTokClip
