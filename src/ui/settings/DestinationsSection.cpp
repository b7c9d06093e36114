// Where each platform's stream goes and at what quality. Main thread only.
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/settings/Sections.h"
#include "ui/settings/StreamKeyDrafts.h"

namespace vellmore::ui {
namespace {

/// Room for a bit rate of five digits, so that the stepper stays under the pointer.
constexpr int titleWidth = 116;
constexpr int lowestVideoKbps = 1000;
constexpr int highestVideoKbps = 20000;
constexpr int highestVideoKbpsAbove1080p = 51000;
constexpr int videoKbpsStep = 500;
constexpr std::array audioRates{128, 160, 192, 256, 320};
constexpr double uploadMargin = 1.5;

using Destination = Binding<DestinationConfig>;

Destination destinationOf(StudioEngine& engine, Platform platform)
{
    const auto read = [=, &engine] {
        const auto& all = engine.settings().destinations;
        const auto found = std::ranges::find(all, platform, &DestinationConfig::platform);
        return found != all.end() ? *found : DestinationConfig::defaults(platform);
    };
    const auto write = [=, &engine](const DestinationConfig& changed) {
        engine.updateSettings([&](AppSettings& settings) {
            std::ranges::replace(settings.destinations, platform, changed, &DestinationConfig::platform);
        });
    };
    return {read, write};
}

/// The controls of a block start on one line.
View rowTitle(Value<QString> text)
{
    return Row(0, {Text(text).fixedWidth(), Spacer()}).width(titleWidth);
}

View fieldRow(const char* title, View field)
{
    return Row(8, {rowTitle(title), field.name(title).font(12)});
}

View qualityRow(Platform platform, const Destination& destination)
{
    const Binding<OutputResolution> quality([=] { return destination().resolution; },
        [=](OutputResolution chosen) {
            DestinationConfig changed = destination();
            changed.resolution = chosen;
            changed.videoKbps = std::max(changed.videoKbps, minimumKbps(chosen));
            destination.set(changed);
        });
    const auto choices = choicesOf(resolutionChoices(platform), [](OutputResolution each) { return label(each); });
    return Row(8,
        {
            rowTitle("Qualité"),
            Segmented(quality, choices).name("Qualité").width(choices.size() < 3 ? 150 : 300),
            Spacer(),
            Text("Débit adaptatif").fixedWidth(),
            Switch(destination.field(&DestinationConfig::adaptive))
                .name("Débit adaptatif")
                .help("Baisse automatiquement la qualité si ta connexion sature, puis remonte."),
        });
}

View bitRateRow(const Destination& destination)
{
    const Binding<int> video = destination.field(&DestinationConfig::videoKbps);
    const auto stepper = [=](bool isHighQuality) {
        return Stepper(video, lowestVideoKbps, isHighQuality ? highestVideoKbpsAbove1080p : highestVideoKbps, videoKbpsStep);
    };
    const auto rates = choicesOf(audioRates, [](int kbps) { return QString::number(kbps) + " kbps"; });
    return Row(8,
        {
            rowTitle([=] { return L("Vidéo %@ kbps", video()); }).steadyDigits(),
            Rebuild([=] { return isHigh(destination().resolution); }, stepper),
            Spacer(),
            Text("Son"),
            Picker(destination.field(&DestinationConfig::audioKbps), rates).name("Son"),
        });
}

View destinationBlock(StudioEngine& engine, Platform platform, const StreamKeyDrafts& keys)
{
    const Destination destination = destinationOf(engine, platform);
    return Column(8,
        {
            Row(8, {PlatformLogo(platform, 16), Text(platformName(platform)).font(13, Weight::medium)}),
            fieldRow("Serveur", TextField(serverHint(platform), destination.field(&DestinationConfig::server))),
            fieldRow("Clé de stream", SecureField({}, keys.key(platform))),
            qualityRow(platform, destination),
            bitRateRow(destination),
        })
        .padding(0, 4)
        .name(L("Réglages de %@", platformName(platform)))
        .enabled([&engine] { return !engine.isLive(); });
}

QString uploadNote(const AppSettings& settings)
{
    double totalKbps = 0;
    for (const DestinationConfig& destination : settings.destinations) {
        if (destination.enabled)
            totalKbps += double(destination.videoKbps) + destination.audioKbps;
    }
    const QString note = L("Les clés restent dans le trousseau macOS. TikTok : la clé vient de TikTok LIVE Producer (accès "
                           "requis). Kick : serveur et clé dans Creator Dashboard → Settings → Stream URL & Key.");
    if (totalKbps <= 0)
        return note;
    return L("Débit total envoyé : %.1f Mbps. Prévois au moins %.0f Mbps d'upload stable.", totalKbps / 1000,
               std::ceil(uploadMargin * totalKbps / 1000))
        + ' ' + note;
}

} // namespace

View DestinationsSection(StudioEngine& engine, const StreamKeyDrafts& keys)
{
    keys.reload();
    const auto warning = [=] { return Text([=] { return keys.problem().value_or(QString()); }).font(12).color(Theme::warn); };
    return Section("Plateformes",
        {
            When([&engine] { return engine.keysPending(); },
                [] { return Text(L("Lecture du trousseau de clés…")).font(12).color(Theme::muted); }),
            When([=] { return keys.problem().has_value(); }, warning),
            Each(allCases<Platform>(), [&](Platform platform) { return destinationBlock(engine, platform, keys); }),
        },
        Text([&engine] { return uploadNote(engine.settings()); }))
        // A sign-in has fetched a key, or the keyring has been read or unlocked.
        .onChange([&engine] { return std::pair(engine.platformsWithKey(), engine.keysPending()); }, [=] { keys.reload(); });
}

} // namespace vellmore::ui
