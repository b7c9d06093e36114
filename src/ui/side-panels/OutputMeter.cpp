// The audio panel's header: how loud the program is, the automatic level, and the ducking. Main thread only.
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/side-panels/AudioPanelParts.h"
#include "ui/side-panels/SoundControls.h"

namespace vellmore::ui {

namespace {

constexpr double tooLoudLUFS = -11;
constexpr double tooQuietLUFS = -20;
constexpr double audibleLimitingDB = 1;
constexpr Color warningFill = Theme::warn.opacity(0.25);

Color loudnessColor(const std::optional<double>& loudness)
{
    if (!loudness)
        return Theme::faint;
    return *loudness > tooLoudLUFS ? Theme::live : *loudness < tooQuietLUFS ? Theme::warn : Theme::ok;
}

View AutoLevelButton(StudioEngine& engine)
{
    using Kind = StudioEngine::AutoLevelState::Kind;
    const auto isMeasuring = [&engine] { return engine.autoLevel().kind == Kind::measuring; };
    const auto title = [=, &engine] {
        return isMeasuring() ? L("Mesure… %@ s", engine.autoLevel().secondsLeft) : L("Niveau auto");
    };
    const Action start = [=, &engine] {
        if (!isMeasuring())
            engine.startAutoLevel();
    };
    const Binding<bool> hasResult(
        [&engine] { return engine.autoLevel().kind == Kind::done; }, [&engine](bool) { engine.dismissAutoLevel(); });
    return PlainButton(Label("wand.and.stars", title), start)
        .font(10, Weight::semibold)
        .steadyDigits()
        .color(either(isMeasuring, Theme::warn, Theme::text))
        .padding(6, 2)
        .fill(either(isMeasuring, warningFill, Theme::control), 4)
        .help("Joue ta musique ou chante normalement pendant 8 secondes : l'app règle les volumes pour que le live et les "
              "enregistrements sortent au bon niveau (-16 LUFS).")
        .popover(hasResult, [&engine] { return Text(engine.autoLevel().message).font(12).padding(12).width(280); });
}

View limiterBadge(StudioEngine& engine)
{
    const auto help = [&engine] {
        return L("Le son était trop fort : le limiteur l'a retenu (%@ dB) pour éviter la saturation", int(engine.limiting()));
    };
    return Text("LIMITEUR").font(9, Weight::bold).color(Theme::warn).padding(4, 1).fill(warningFill, 3).help(help);
}

} // namespace

View OutputMeter(StudioEngine& engine)
{
    return Row(6,
        {
            AutoLevelButton(engine),
            When([&engine] { return engine.limiting() > audibleLimitingDB; }, [&engine] { return limiterBadge(engine); }),
            Text([&engine] { return engine.loudness() ? L("%.0f LUFS", *engine.loudness()) : L("— LUFS"); })
                .font(11)
                .monospaced()
                .color([&engine] { return loudnessColor(engine.loudness()); })
                .help("Volume de ce que le public entend. Idéal : -14 à -16 LUFS. Rouge = trop fort, orange = trop faible."),
        })
        .lines(1);
}

View DuckingMenu(StudioEngine& engine)
{
    const Binding<bool> ducking = setting(engine, &AppSettings::ducking);
    const MenuBuilder fill = [=, &engine](Menu& menu) {
        menu.toggle("Baisser le jeu et la musique quand je parle", ducking);
        menu.separator();
        menu.section("De combien");
        menu.picker(setting(engine, &AppSettings::duckingDB),
            {{6, L("Un peu (-6 dB)")}, {10, L("Moyen (-10 dB)")}, {16, L("Beaucoup (-16 dB)")}}, ducking());
        if (engine.settings().audioSource == logicAudioSource) {
            menu.separator();
            menu.text(L("Piste 1 = %@ : seule la musique baisse (ta voix est dedans).", AudioCapture::dawName()));
        }
    };
    View symbol =
        Symbol(either(ducking, "arrow.down.right.and.arrow.up.left.circle.fill", "arrow.down.right.and.arrow.up.left.circle"));
    return MenuButton(symbol, fill)
        .color(either(ducking, Theme::ok, Theme::muted))
        .fixedWidth()
        .help("Ducking : le jeu et la musique baissent tout seuls quand tu parles au micro");
}

} // namespace vellmore::ui
