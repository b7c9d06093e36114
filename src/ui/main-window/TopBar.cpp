#include "ui/main-window/TopBar.h"

#include "engine/StudioEngine.h"
#include "ui/floating/RemoteControlButton.h"
#include "ui/help/Help.h"
#include "ui/kit/Kit.h"
#include "ui/main-window/Panels.h"

namespace vellmore::ui {

namespace {

View studioModeButton(StudioEngine& engine)
{
    const auto isOn = [&engine] { return engine.settings().studioMode; };
    return Chip(PlainButton(Text("Studio"), [=, &engine] { engine.setStudioMode(!isOn()); }), isOn, Theme::warn, 0.22)
        .weight(emphasis(isOn))
        .padding(12, 0)
        .help("Mode studio : prépare une scène avant de l'envoyer en direct");
}

struct ToggleFace {
    const char* symbol;
    const char* help;
};

View iconToggle(const Value<bool>& on, ToggleFace whenOn, ToggleFace whenOff, Action action)
{
    return IconButton(
        [=] { return (on() ? whenOn : whenOff).symbol; }, [=] { return (on() ? whenOn : whenOff).help; }, std::move(action))
        .size(34, 30)
        .fill([=] { return on() ? Theme::live.opacity(0.22) : Theme::control; }, 8)
        .color([=] { return on() ? Theme::softRed : Theme::muted; });
}

View cutoutButton(StudioEngine& engine, BarWidth width)
{
    const auto isOn = [&engine] { return engine.isCutoutOn(); };
    return Chip(PlainButton(chipLabel("person.and.background.dotted", "Découpe", width), [&engine] { engine.toggleCutout(); }),
        isOn, Theme::ok, 0.18)
        .weight(emphasis(isOn))
        .name("Découpe")
        .help(
            [=] { return isOn() ? "Remettre le fond derrière toi (⌘⇧B)" : "Couper le fond derrière toi, sans fond vert (⌘⇧B)"; })
        .shortcut("Ctrl+Shift+B");
}

View floatingRemoteButton(StudioEngine& engine, BarWidth width)
{
    const Binding<bool> isOn = setting(engine, &AppSettings::floatingRemote);
    return Chip(PlainButton(chipLabel("av.remote", "Télécommande", width), [=] { isOn.toggle(); }), isOn)
        .weight(emphasis(isOn))
        .name("Télécommande")
        .help([=] {
            return isOn() ? "Cacher la télécommande flottante (⌃⌥L)"
                          : "Afficher la télécommande flottante : Live et Enregistrer par-dessus toutes tes apps (⌃⌥L)";
        });
}

View goLiveButton(StudioEngine& engine)
{
    const View button = PlainButton(
        Text([&engine] { return engine.isLive() ? "Arrêter le live" : "Passer en live"; }), [&engine] { engine.requestLive(); })
                            .weight(Weight::medium)
                            .color(Theme::white)
                            .padding(16, 8)
                            .fill([&engine] { return engine.isLive() ? Theme::line : Theme::live; }, 8)
                            .shortcut("Ctrl+Shift+L");
    return withTip(button, engine, Tip::goLive, Edge::bottom);
}

Views buttons(StudioEngine& engine, BarWidth width, const Binding<bool>& showSettings)
{
    return {
        FormatToggle(setting(engine, &AppSettings::previewFormat), false, width != BarWidth::full),
        studioModeButton(engine),
        iconToggle(engine.audioMuted, {"speaker.slash.fill", "Rétablir le son (⌘⇧M)"},
            {"speaker.wave.2.fill", "Couper le son (⌘⇧M)"}, [&engine] { engine.setAudioMuted(!engine.audioMuted()); })
            .shortcut("Ctrl+Shift+M"),
        iconToggle(engine.cameraHidden, {"video.slash.fill", "Réafficher la caméra (⌘⇧C)"},
            {"video.fill", "Masquer la caméra (⌘⇧C)"}, [&engine] { engine.setCameraHidden(!engine.cameraHidden()); })
            .shortcut("Ctrl+Shift+C"),
        cutoutButton(engine, width),
        SmoothingButton(engine),
        LUTMenu(engine, width),
        VirtualCameraMenu(engine),
        RecordControl(engine, width),
        floatingRemoteButton(engine, width),
        ReplayButton(engine, width),
        goLiveButton(engine),
        HealthButton(engine),
        RemoteControlButton(),
        IconButton("gearshape", "Réglages (⌘,)", [=] { showSettings.set(true); })
            .font(15)
            .color(Theme::muted)
            .size(30, 30)
            .radius(8)
            .shortcut("Ctrl+,"),
    };
}

View TopBarContent(StudioEngine& engine, BarWidth width, const Binding<bool>& showSettings, View status)
{
    const int spacing = width == BarWidth::minimal ? 6 : 10;
    const auto isDimmed = [&engine] { return (engine.isLive() || engine.isRecording()) && isBlinkDark(engine); };
    return Row(spacing,
        {
            VellmoreLogo(30, isDimmed).help("Le point rouge clignote quand tu es en live ou que tu enregistres"),
            width == BarWidth::minimal ? View() : Text("Vellmore Live").font(16, Weight::medium).letterSpacing(0.4).fixedWidth(),
            status,
            Spacer(status.content() ? 10 : 0),
            Row(status.content() ? spacing : 4, buttons(engine, width, showSettings)).lines(1).fixedWidth(),
        });
}

} // namespace

View chipLabel(const char* symbol, const char* title, BarWidth width)
{
    return width == BarWidth::full ? Label(symbol, title) : Symbol(symbol);
}

Value<Weight> emphasis(const Value<bool>& on)
{
    return [on] { return on() ? Weight::medium : Weight::regular; };
}

bool isBlinkDark(const StudioEngine& engine)
{
    return engine.now().toMSecsSinceEpoch() / 500 % 2 == 0;
}

View TopBarStatus(StudioEngine& engine)
{
    const auto clock = [&engine](const char* pattern, const Published<std::optional<QDateTime>>& start) {
        return Text([=, &engine, &start] { return L(pattern, formatElapsed(start(), engine.now())); }).steadyDigits();
    };
    return Row(10,
        {
            When(engine.isLive,
                [=, &engine] {
                    return Row(6, {Symbol("dot.radiowaves.left.and.right"), clock("En direct · %@", engine.liveStartedAt)})
                        .color(Theme::live);
                }),
            When(engine.isRecording,
                [=, &engine] {
                    return Row(6, {Dot(Theme::live), clock("Enregistrement · %@", engine.recordStartedAt)})
                        .color(Color::rgb(0.94, 0.58, 0.58));
                }),
            When(
                [&engine] { return !engine.isLive() && !engine.isRecording(); }, [] { return Text("Prêt").color(Theme::muted); }),
        })
        .font(12)
        .fixedWidth();
}

View TopBar(StudioEngine& engine, const Binding<bool>& showSettings, const Binding<bool>& isStatusCrowdedOut)
{
    Views variants;
    for (const BarWidth width : {BarWidth::full, BarWidth::compact, BarWidth::minimal})
        variants.push_back(TopBarContent(engine, width, showSettings, TopBarStatus(engine)));
    variants.push_back(TopBarContent(engine, BarWidth::minimal, showSettings, {})
                           .onAppear([=] { isStatusCrowdedOut.set(true); })
                           .onDisappear([=] { isStatusCrowdedOut.set(false); }));
    return FirstThatFits(variants);
}

View FormatToggle(Binding<CanvasFormat> selection, bool compact, bool ratioLabels)
{
    const auto segment = [=](CanvasFormat format) {
        const auto isCurrent = [=] { return selection() == format; };
        const Color fill = compact ? Theme::line : Theme::text;
        const Color ink = compact ? Theme::text : Theme::background;
        return PlainButton(Text(compact || ratioLabels ? ratio(format) : label(format)), [=] { selection.set(format); })
            .padding(compact ? 8 : 12, 0)
            .height(compact ? 19 : 24)
            .fill([=] { return isCurrent() ? fill : Theme::clear; }, compact ? 4 : 6)
            .color([=] { return isCurrent() ? ink : Theme::muted; });
    };
    return Row(2, {Each(allCases<CanvasFormat>(), segment)})
        .font(compact ? 11 : 12)
        .padding(compact ? 2 : 3)
        .fill(Theme::control, compact ? 6 : 8)
        .fixedWidth();
}

} // namespace vellmore::ui
