// The sound desk of the main window, and the strip of each of its two tracks. Main thread only.
#include "capture/Permissions.h"
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/side-panels/AudioPanelParts.h"
#include "ui/side-panels/SoundControls.h"
#include "ui/side-panels/SoundPanels.h"

namespace vellmore::ui {

namespace {

constexpr Color blurple = Color::rgb(0.35, 0.40, 0.95);
constexpr Color monitorOrange = Color::rgb(1, 0.62, 0.04).opacity(0.85);
constexpr double gainRangeDB = 24;
constexpr double clippingDB = -1;
constexpr double hotDB = -6;

struct Track {
    Value<QString> name;
    Value<QString> status;
    Value<bool> ok;
    Binding<bool> muted;
    Binding<bool> monitoring;
    std::vector<Value<double>> levels;
    Binding<double> gain;
    QString shortcut;
    View trailing;
};

/// The engine's switches have setters, which reconfigure the mixer.
Binding<bool> engineSwitch(StudioEngine& engine, const Published<bool>& state, void (StudioEngine::*set)(bool))
{
    return {[&state] { return state(); }, [&engine, set](bool on) { (engine.*set)(on); }};
}

View meter(StudioEngine& engine, const Value<double>& level, const Value<bool>& muted)
{
    return LevelBar(level).tint([=, &engine] {
        if (muted() || engine.audioMuted())
            return Theme::faint;
        return level() > clippingDB ? Theme::live : level() > hotDB ? Theme::warn : Theme::ok;
    });
}

View muteButton(const Track& track)
{
    const Binding<bool> muted = track.muted;
    return TileButton(either(muted, "mic.slash.fill", "mic.fill"), muted, mutedFill, [=] { muted.toggle(); })
        .size(28, 24)
        .color(either(muted, Theme::softRed, Theme::text))
        .shortcut("Ctrl+Alt+" + track.shortcut)
        .help([=] { return L(muted() ? "Rétablir %@ (⌘⌥%@)" : "Couper %@ (⌘⌥%@)", track.name(), track.shortcut); });
}

View monitorButton(const Track& track)
{
    const Binding<bool> monitoring = track.monitoring;
    const auto help = [=] {
        return L(monitoring() ? "Arrêter l'écoute de %@ dans le casque (⌘⇧⌥%@)"
                              : "Écouter %@ dans le casque en temps réel, avec les effets (⌘⇧⌥%@). Ne change rien au live.",
            track.name(), track.shortcut);
    };
    return PlainButton(Text("I"), [=] { monitoring.toggle(); })
        .font(12, Weight::bold)
        .color(either(monitoring, Theme::background, Theme::text))
        .size(24, 24)
        .fill(either(monitoring, monitorOrange, Theme::control), 6)
        .shortcut("Ctrl+Shift+Alt+" + track.shortcut)
        .help(help)
        .name(help);
}

View statusLine(const Track& track)
{
    // It can be longer than its line, so the tooltip has all of it.
    const auto text = [=] { return track.muted() ? L("Coupé") : track.status(); };
    const auto color = [=] { return track.muted() ? Theme::live : track.ok() ? Theme::muted : Theme::warn; };
    return Text(text).font(10).color(color).help(text);
}

View strip(StudioEngine& engine, const Track& track)
{
    const auto gainText = [gain = track.gain] { return L(gain() >= 0 ? "+%d dB" : "%d dB", int(gain())); };
    View titleLine = Row(8,
        {
            Text(track.name).font(12, Weight::medium).fillWidth().help(track.name),
            track.trailing,
            Caption(gainText).font(10).monospaced().fixedWidth(),
        });
    return Column(6,
        {
            Row(8, {muteButton(track), monitorButton(track), Column(1, {titleLine, statusLine(track)}).lines(1)}),
            Each(track.levels, [&](const Value<double>& level) { return meter(engine, level, track.muted); }),
            Slider(wholeSteps(track.gain), -gainRangeDB, gainRangeDB)
                .mini()
                .help("Volume envoyé au live et à l'enregistrement (ne change rien dans ton casque)"),
        });
}

View sourceMenu(StudioEngine& engine)
{
    return TextMenu("Changer", [&engine](Menu& menu) {
        Choices<QString> sources{{logicAudioSource, AudioCapture::dawName()}};
        for (const AudioDeviceInfo& device : AudioCapture::inputDevices()) {
            if (device.id != engine.settings().micSource)
                sources.push_back({device.id, device.name});
        }
        for (const AudioDeviceInfo& app : engine.soundAppSources())
            sources.push_back({app.id, app.name});
        menu.section("Piste 1");
        menu.picker(setting(engine, &AppSettings::audioSource), sources);
    });
}

View micMenu(StudioEngine& engine, const char* label)
{
    return TextMenu(label, [&engine](Menu& menu) {
        const auto mic = setting(engine, &AppSettings::micSource);
        std::vector<AudioDeviceInfo> devices = AudioCapture::inputDevices();
        std::erase_if(devices, [&](const AudioDeviceInfo& device) { return device.id == engine.settings().audioSource; });
        for (const AudioDeviceInfo& device : devices)
            menu.item(device.name, [=] { mic.set(device.id); });
        if (mic()) {
            menu.separator();
            menu.item("Retirer le micro", [=] { mic.set(std::nullopt); });
        } else if (devices.empty()) {
            menu.text("Aucun micro disponible");
        }
    });
}

View mainTrack(StudioEngine& engine)
{
    const auto isLogic = [&engine] { return engine.settings().audioSource == logicAudioSource; };
    const Track track{
        .name = [=] { return isLogic() ? AudioCapture::dawName() : L("Source"); },
        .status = engine.audioStatus,
        .ok = engine.audioOK,
        .muted = engineSwitch(engine, engine.logicMuted, &StudioEngine::setLogicMuted),
        .monitoring = engineSwitch(engine, engine.monitorMain, &StudioEngine::setMonitorMain),
        .levels = {[&engine] { return engine.levels().first; }, [&engine] { return engine.levels().second; }},
        .gain = setting(engine, &AppSettings::audioGainDB),
        .shortcut = "1",
        .trailing = sourceMenu(engine),
    };
    return Group({strip(engine, track),
        TrackEffects(
            engine, 1, setting(engine, &AppSettings::track1Voice), setting(engine, &AppSettings::track1Denoise), isLogic)});
}

View micTrack(StudioEngine& engine)
{
    const Track track{
        .name = "Micro",
        .status = engine.micStatus,
        .ok = engine.micOK,
        .muted = engineSwitch(engine, engine.micMuted, &StudioEngine::setMicMuted),
        .monitoring = engineSwitch(engine, engine.monitorMic, &StudioEngine::setMonitorMic),
        .levels = {Value<double>(engine.micLevel)},
        .gain = setting(engine, &AppSettings::micGainDB),
        .shortcut = "2",
        .trailing = micMenu(engine, "Changer"),
    };
    return Group({strip(engine, track),
        TrackEffects(
            engine, 2, setting(engine, &AppSettings::track2Voice), setting(engine, &AppSettings::track2Denoise), false)});
}

View addMicRow(StudioEngine& engine)
{
    return Row(8, {Symbol("mic").color(Theme::faint), Text("Micro").font(12), Spacer(), micMenu(engine, "Ajouter un micro")});
}

View permissionNotice(Value<bool> isRefused, const QString& text, const char* command, const Action& openSettings)
{
    return When(isRefused, [=] {
        return Group({Text(text).font(11).color(Theme::warn), Button(command, openSettings).small()});
    });
}

View header(StudioEngine& engine)
{
    return Row(8,
        {
            Caption("Son").fixedWidth(),
            Spacer(),
            When(
                engine.audioMuted, [] { return Text("Tout est coupé").font(11).color(Theme::live); },
                [&engine] { return OutputMeter(engine); }),
            DuckingMenu(engine),
        })
        .height(18);
}

} // namespace

View AudioPanel(StudioEngine& engine)
{
    return Panel(10,
        {
            header(engine),
            permissionNotice(engine.audioNeedsPermission,
                L("Sans cette autorisation, macOS envoie du silence. Active Vellmore Live dans « Enregistrement des sons du "
                  "système », puis relance l'appli."),
                "Ouvrir les réglages", AudioCapturePermission::openSettings),
            permissionNotice([&engine] { return engine.microphoneDenied(); }, DevicePermission::microphone.deniedMessage(),
                "Ouvrir Réglages Système › Micro", [] { DevicePermission::microphone.openSettings(); }),
            mainTrack(engine),
            Divider(),
            When([&engine] { return engine.settings().micSource.has_value(); }, [&engine] { return micTrack(engine); },
                [&engine] { return addMicRow(engine); }),
            Column(0, {Divider()}).padding(0, 2),
            DiscordStrip(engine, blurple),
        });
}

} // namespace vellmore::ui
