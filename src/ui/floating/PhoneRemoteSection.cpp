#include "ui/floating/PhoneRemoteSection.h"

#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"

#include <qrencode.h>

namespace vellmore::ui {
namespace {

constexpr int codeSide = 140;
constexpr int quietModules = 2;

View codeView(const QImage& code)
{
    return Canvas([code](QPainter& painter, const QRectF& area) {
        // Whole device pixels to a module: uneven modules are hard on a phone's camera.
        const double ratio = painter.device()->devicePixelRatioF();
        const double side = std::max(std::floor(area.width() * ratio / code.width()), 1.0) * code.width() / ratio;
        const double inset = std::floor((area.width() - side) / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(area, 8, 8);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setCompositionMode(QPainter::CompositionMode_Darken);
        painter.drawImage(QRectF(inset, inset, side, side), code);
    })
        .size(codeSide, codeSide)
        .name("Code QR de la télécommande");
}

View addressRow(const std::optional<QString>& address)
{
    if (!address)
        return Text("Le Mac n'est connecté à aucun réseau Wi-Fi ou Ethernet.").color(Theme::warn);
    const QImage code = qrCode(*address);
    return Row(16,
        {
            code.isNull() ? View() : codeView(code),
            Column(8,
                {
                    Text("Scanne ce code avec l'appareil photo de ton téléphone (connecté au même Wi-Fi que le Mac)."),
                    SelectableText(*address).font(11).monospaced(),
                    Text("Sur iPhone : Partager → « Sur l'écran d'accueil » pour l'avoir comme une app.")
                        .font(11)
                        .color(Theme::muted),
                }),
        })
        .align(Qt::AlignTop);
}

} // namespace

QImage qrCode(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code)
        return {};
    QImage image(QSize(code->width, code->width).grownBy(QMargins() + quietModules), QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int index = 0; index < code->width * code->width; ++index) {
        if (code->data[index] & 1)
            image.setPixelColor(quietModules + index % code->width, quietModules + index / code->width, Qt::black);
    }
    return image;
}

View PhoneRemoteSection(StudioEngine& engine)
{
    const Binding<bool> isOn = setting(engine, &AppSettings::phoneRemote);
    const auto problem = [&engine] {
        return Text([&engine] { return engine.phoneProblem().value_or(QString()); }).color(Theme::warn);
    };
    const auto address = [&engine] { return Rebuild([&engine] { return engine.phoneAddress(); }, addressRow); };
    return Section("Télécommande sur téléphone",
        {
            FormToggle("Télécommande sur téléphone (même Wi-Fi)", isOn),
            When(isOn, [=, &engine] { return When([&engine] { return engine.phoneProblem().has_value(); }, problem, address); }),
        },
        Text(
            "Change de scène, coupe ton micro, lance le REC ou le replay depuis ton téléphone. Seuls les appareils de ton réseau "
            "qui "
            "ont l'adresse (avec sa clé secrète) peuvent l'utiliser ; « Changer la clé secrète » (Stream Deck) coupe les anciens "
            "accès. À n'activer que sur un Wi-Fi de confiance.")
            .color(Theme::muted));
}

} // namespace vellmore::ui
