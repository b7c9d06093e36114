// The destinations under the studio: what each is doing, its switch and its canvas. Main thread only.
#include "engine/StudioEngine.h"
#include "live/GoLiveChecks.h"
#include "live/StatsText.h"
#include "ui/kit/Kit.h"
#include "ui/main-window/Panels.h"

namespace vellmore::ui {

namespace {

struct Status {
    QString text;
    Color color;
};

Status liveStatus(const StudioEngine& engine, Platform platform)
{
    const auto entry = engine.destinationStats().find(platform);
    if (entry == engine.destinationStats().end())
        return {L("En direct"), Theme::ok};
    const StreamSession::Stats& stats = entry->second;
    return {statsText::liveLine(stats), stats.congested ? Theme::warn : Theme::ok};
}

Status statusText(const StudioEngine& engine, const DestinationConfig& destination)
{
    using Kind = StreamSession::State::Kind;
    if (!destination.enabled)
        return {L("Désactivé"), Theme::faint};
    if (!engine.isLive() && engine.keysPending() && !hasKeyAndServer(destination, engine.platformsWithKey()))
        return {L("Lecture des clés…"), Theme::muted};
    if (!engine.isLive()) {
        return hasKeyAndServer(destination, engine.platformsWithKey()) ? Status{L("Prêt"), Theme::muted}
                                                                       : Status{L("Clé ou serveur manquant"), Theme::warn};
    }
    const auto entry = engine.destinationStates().find(destination.platform);
    const StreamSession::State state =
        entry != engine.destinationStates().end() ? entry->second : StreamSession::State::connecting();
    switch (state.kind) {
    case Kind::reconnecting: return {L(state.text), Theme::warn};
    case Kind::failed: return {L(state.text), Theme::live};
    case Kind::stopped: return {L("Arrêté"), Theme::muted};
    case Kind::live: return liveStatus(engine, destination.platform);
    case Kind::connecting: break;
    }
    return {L("Connexion…"), Theme::muted};
}

View destinationRow(StudioEngine& engine, const Value<DestinationConfig>& shown)
{
    const Platform platform = shown().platform;
    const Binding<DestinationConfig> destination([=, &engine] { return engine.settings().destination(platform); },
        [=, &engine](const DestinationConfig& changed) {
            engine.updateSettings([&](AppSettings& settings) { settings.destination(platform) = changed; });
        });
    const auto status = [=, &engine] { return statusText(engine, shown()); };
    const auto isIdle = [&engine] { return !engine.isLive(); };
    return Column(0,
        {
            Divider(),
            Row(12,
                {
                    PlatformLogo(platform, 15),
                    Text(platformName(platform)).shrinksTo(0.85).width(96),
                    Text([=] { return status().text; }).lines(1).font(12).color([=] { return status().color; }).fillWidth(),
                    Text([=] { return label(shown().resolution); }).font(11).color(Theme::faint).fixedWidth(),
                    FormatToggle(destination.field(&DestinationConfig::format), true, false).enabled(isIdle),
                    Switch(destination.field(&DestinationConfig::enabled))
                        .small()
                        .name(L("Diffuser sur %@", platformName(platform)))
                        .enabled(isIdle),
                })
                .padding(0, 6, 0, 7),
        });
}

} // namespace

View DestinationList(StudioEngine& engine)
{
    return Column(0,
        {ForEach([&engine] { return engine.settings().destinations; },
            [](const DestinationConfig& destination) { return rawValue(destination.platform); },
            [&engine](const Value<DestinationConfig>& destination) { return destinationRow(engine, destination); })});
}

} // namespace vellmore::ui
