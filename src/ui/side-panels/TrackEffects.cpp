// The row under a track's strip: what is done to its sound before the mix. Main thread only.
#include "engine/StudioEngine.h"
#include "ui/captions/CaptionViews.h"
#include "ui/kit/Kit.h"
#include "ui/side-panels/AudioPanelParts.h"
#include "ui/side-panels/SoundControls.h"

namespace vellmore::ui {

namespace {

Value<Color> activeColor(Value<bool> isActive)
{
    return either(isActive, Theme::ok, Theme::muted);
}

View voiceMenu(const Binding<VoicePreset>& voice, const Value<bool>& isLogic)
{
    const MenuBuilder fill = [=](Menu& menu) {
        menu.section("Effet de voix");
        menu.picker(voice, choicesOf(allCases<VoicePreset>(), [](VoicePreset preset) { return label(preset); }));
        if (isLogic()) {
            menu.separator();
            menu.text(L("⚠️ Piste %@ : l'effet touche aussi ta musique.", AudioCapture::dawName()));
        }
    };
    View title = Label([=] { return symbol(voice()); }, [=] { return L("Voix : %@", label(voice())); });
    return MenuButton(Row(3, {title, MenuIndicator()}), fill)
        .color(activeColor([=] { return voice() != VoicePreset::normal; }))
        .fixedWidth();
}

View denoisePanel(const Binding<double>& denoise, const Value<bool>& isLogic)
{
    const auto shortcut = [=](int amount) { return Button(L("%d %%", amount), [=] { denoise.set(amount); }).small(); };
    const auto note = [=] {
        return isLogic() ? L("⚠️ Piste %@ : l'anti-bruit enlèverait aussi ta musique.", AudioCapture::dawName())
                         : L("Garde la voix et enlève ventilo, clavier, télé… 60 % suffit souvent.");
    };
    return Column(10,
        {
            Row(8, {Text("Anti-bruit").weight(Weight::medium), Spacer(), Text([=] {
                        return L("%d %%", int(denoise()));
                    }).monospaced()}),
            Slider(wholeSteps(denoise), 0, 100).name("Anti-bruit"),
            Row(8, {Each(std::array{0, 30, 60, 100}, shortcut)}),
            Text(note).font(11).color(either(isLogic, Theme::warn, Theme::muted)),
        })
        .padding(16)
        .width(290);
}

View denoiseButton(const Binding<double>& denoise, const Value<bool>& isLogic)
{
    const State<bool> open(false);
    const auto isOn = [=] { return denoise() > 0; };
    const auto title = [=] { return isOn() ? L("Anti-bruit %d %%", int(denoise())) : L("Anti-bruit : off"); };
    return PlainButton(Label("waveform.badge.minus", title), [=] { open.toggle(); })
        .steadyDigits()
        .color(activeColor(isOn))
        .fixedWidth()
        .help("Enlève le bruit autour de la voix sur cette piste (IA d'Apple)")
        .popover(open, [=] { return denoisePanel(denoise, isLogic); });
}

View pluginsMenu(StudioEngine& engine, int track, const Value<bool>& isLogic)
{
    const State<bool> open(false);
    const auto count = [=, &engine] { return engine.plugins(track).size(); };
    const auto title = [=] { return count() > 0 ? formatText("Plugins (%d)", count()) : L("Plugins"); };
    return PlainButton(Label("slider.vertical.3", title), [=] { open.toggle(); })
        .color(activeColor([=] { return count() > 0; }))
        .help("Tes plugins audio (AU) sur cette piste, comme dans ton logiciel de musique : compresseur, EQ, Auto-Tune…")
        .popover(open, [=, &engine] { return PluginsPanel(engine, track, isLogic); });
}

} // namespace

View TrackEffects(StudioEngine& engine, int track, Binding<VoicePreset> voice, Binding<double> denoise, Value<bool> isLogic)
{
    // The side column is too narrow for a single row.
    return Column(6,
        {
            Row(8, {voiceMenu(voice, isLogic), pluginsMenu(engine, track, isLogic)}),
            Row(10, {denoiseButton(denoise, isLogic), TrackCaptionButton(engine, track)}),
        })
        .font(11)
        .lines(1);
}

} // namespace vellmore::ui
