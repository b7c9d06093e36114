// Other people's voices: the strip of the voice chat, and the call guest's menu and controls. Main thread only.
#include "audio/AppNames.h"
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/side-panels/AudioPanelParts.h"
#include "ui/side-panels/SoundControls.h"
#include "ui/side-panels/SoundPanels.h"

namespace vellmore::ui {

namespace {

View discordButtons(StudioEngine& engine, Color blurple)
{
    const auto micMuted = [&engine] { return engine.discordMicMuted(); };
    const Binding<bool> pinned = setting(engine, &AppSettings::floatingMute);
    return Group({
        TileButton(either(micMuted, "mic.slash.fill", "mic.fill"), micMuted, mutedFill, [&engine] { engine.toggleDiscordMic(); })
            .color(either(micMuted, Theme::softRed, Theme::text))
            .help(either(micMuted, "Tes potes ne t'entendent plus · clic pour te remettre (le live t'entend toujours)",
                "Couper ton micro pour Discord seulement (le live t'entend toujours)")),
        SpeakerButton(setting(engine, &AppSettings::discordMuted), "Remettre tes potes dans le live",
            "Couper tes potes dans le live (le salon continue)"),
        TileButton(either(pinned, "pin.fill", "pin"), pinned, blurple.opacity(0.3), [=] { pinned.toggle(); })
            .help(either(pinned, "Cacher le bouton mute flottant (en bas à droite de l'écran)",
                "Afficher un bouton mute Discord toujours visible en bas à droite de l'écran")),
    });
}

View discordProblem(StudioEngine& engine)
{
    const Builder openSettings = [&engine] {
        return Button("Ouvrir les réglages Accessibilité", [&engine] { engine.openAccessibilitySettings(); }).small();
    };
    return Group({
        Text([&engine] { return engine.discordMicProblem().value_or(""); }).font(11).color(Theme::warn).lines(4),
        When([&engine] { return engine.discordNeedsAccessibility(); }, openSettings),
    });
}

View discordDetails(StudioEngine& engine, Color blurple)
{
    const Binding<double> gain = setting(engine, &AppSettings::discordGainDB);
    const auto status = [&engine] {
        return engine.discordStatus().isEmpty() ? L("Rejoins un salon vocal dans Discord.") : engine.discordStatus();
    };
    return Group({
        LevelBar(engine.discordLevel).tint(blurple),
        GainRow(gain, lowestVoiceGain, highestVoiceGain, "Volume de tes potes dans le live"),
        Caption(status),
        When([&engine] { return engine.discordMicProblem().has_value(); }, [&engine] { return discordProblem(engine); }),
        When([&engine] { return engine.discordMicMuted(); },
            [] { return Text("Micro coupé pour Discord · le live t'entend").font(11).color(Theme::softRed).lines(2); }),
    });
}

} // namespace

View DiscordStrip(StudioEngine& engine, Color blurple)
{
    const auto isOn = [&engine] { return engine.settings().discordVoice; };
    View voiceButton =
        SourceButton(either(isOn, "person.2.wave.2.fill", "person.2.wave.2"), either(isOn, "Discord connecté", "Party Discord"),
            isOn, blurple, Theme::white, [=, &engine] { engine.setDiscordVoice(!isOn()); });
    return Column(6,
        {
            Row(8,
                {
                    voiceButton.help(either(isOn, "Retirer la voix de tes potes du live",
                        "Mettre la voix de ton salon vocal Discord dans le live (son seulement, rien à l'image)")),
                    When(isOn, [=, &engine] { return discordButtons(engine, blurple); }),
                    Spacer(),
                }),
            When(isOn, [=, &engine] { return discordDetails(engine, blurple); }),
        });
}

void GuestMenu(Menu& menu, StudioEngine& engine)
{
    std::vector<AppNames::App> calls, others;
    for (const AppNames::App& app : AppNames::running())
        (StudioEngine::callApps.contains(app.id) ? calls : others).push_back(app);
    const auto offer = [&engine](Menu& list, const std::vector<AppNames::App>& apps) {
        for (const AppNames::App& app : apps)
            list.item(app.name, [&engine, id = app.id] { engine.addGuest(id); });
    };
    menu.submenu("Invité en appel vidéo (FaceTime, WhatsApp…)", [&](Menu& guests) {
        if (calls.empty())
            guests.text("Lance d'abord l'appel dans FaceTime ou WhatsApp");
        offer(guests, calls);
        guests.separator();
        guests.submenu("Autre appli", [&](Menu& list) { offer(list, others); }).enabled(!others.empty());
    });
}

View GuestControls(StudioEngine& engine)
{
    constexpr int sliderWidth = 220;
    const Binding<double> gain = setting(engine, &AppSettings::guestGainDB);
    return Column(6,
        {
            Row(8,
                {
                    SpeakerButton(setting(engine, &AppSettings::guestMuted), "Remettre la voix de l'invité dans le live",
                        "Couper la voix de l'invité dans le live")
                        .width(28),
                    Text([&engine] { return L("Voix de %@", engine.guestAppName()); }).weight(Weight::medium).lines(1),
                    GainReadout(gain),
                }),
            Slider(gain, lowestVoiceGain, highestVoiceGain).width(sliderWidth).name("Volume de l'invité dans le live"),
            LevelBar(engine.guestLevel).tint(Theme::ok).width(sliderWidth),
            Caption([&engine] { return engine.guestStatus().isEmpty() ? QString(" ") : engine.guestStatus(); }),
            Button("Terminer l'invité", [&engine] { engine.removeGuest(); }).destructive().small(),
        })
        .font(12);
}

} // namespace vellmore::ui
