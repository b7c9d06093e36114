// The sound panels in the real main window, driven by clicks, over real sound.
#include "audio/AlbumPlayer.h"
#include "audio/AppNames.h"
#include "base/UserDefaults.h"
#include "support/EngineInternals.h"
#include "support/Signals.h"
#include "support/ui/WindowFixture.h"
#include "ui/kit/Kit.h"
#include "ui/side-panels/SoundPanels.h"

#include <QScrollArea>
#include <QScrollBar>

namespace vellmore::test {
namespace {

class SoundPanels : public WindowFixture {
protected:
    // With the chat folded, so that the panels have the whole column.
    void openTall(const Prepare& prepare = {})
    {
        UserDefaults::setValue("chatFolded", true);
        open(prepare, {1440, 1000});
    }

    // The meters follow the test's clock, and the sound real time.
    [[nodiscard]] bool ticksUntil(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            runFor(0.07);
            clock.advance(0.07);
            settleViews();
            return condition();
        });
    }

    QStringList chain(int track) const
    {
        QStringList names;
        for (const PluginRef& ref : engine->plugins(track))
            names << ref.name;
        return names;
    }

    static QString nameOfMic()
    {
        const std::vector<AudioDeviceInfo> devices = AudioCapture::inputDevices();
        const auto mic = std::ranges::find(devices, "mic", &AudioDeviceInfo::id);
        return mic == devices.end() ? QString() : mic->name;
    }

    // Of two views with one name, the one further down.
    static QWidget* lower(const QString& name)
    {
        const QList<QWidget*> all = findAll(name);
        return all.isEmpty() ? nullptr : std::ranges::max(all, {}, [](QWidget* view) { return view->mapToGlobal(QPoint()).y(); });
    }

    void shoot(const QString& name) { screenshot(window.get(), "sound-" + name); }
};

TEST_F(SoundPanels, AMicrophoneIsAddedHeardMutedAndRemovedWithItsShortcuts)
{
    const auto singer = singIntoMic(800, 0.2);
    openTall();
    ASSERT_TRUE(waitUntil([] { return !nameOfMic().isEmpty(); }));
    shoot("fresh");
    click("Ajouter un micro");
    choose(nameOfMic());
    ASSERT_EQ(settings().micSource, "mic");
    ASSERT_TRUE(ticksUntil([&] { return engine->micLevel() > -20 && engine->loudness(); }));
    EXPECT_FALSE(isShown("— LUFS"));

    click("Changer");
    EXPECT_EQ(menuTitles().value(1), "✓ " + AudioCapture::dawName());
    EXPECT_FALSE(menuTitles().contains(nameOfMic())) << "it already feeds the other track";
    closeMenus();

    click("Couper Micro (Ctrl+Alt+2)");
    EXPECT_TRUE(engine->micMuted() && isShown("Coupé"));
    press("Ctrl+Shift+Alt+1");
    EXPECT_TRUE(engine->monitorMain());
    shoot("muted");
    press("Ctrl+Alt+2");
    EXPECT_FALSE(engine->micMuted());

    slide(lower("Volume envoyé au live*"), 0.57);
    EXPECT_EQ(settings().micGainDB, 3);
    EXPECT_EQ(settings().audioGainDB, 0);
    EXPECT_TRUE(isShown("+3 dB"));

    click(lower("Changer"));
    choose("Retirer le micro");
    press("Ctrl+Alt+2");
    EXPECT_FALSE(settings().micSource || engine->micMuted());

    click("Changer");
    choose(nameOfMic());
    EXPECT_EQ(settings().audioSource, "mic");
    click("Ajouter un micro");
    EXPECT_FALSE(menuTitles().contains(nameOfMic()));
    closeMenus();
}

TEST_F(SoundPanels, TheHeaderMeasuresWarnsAndDucks)
{
    // The refusals below are put in the engine's place: its capture must have nothing more to say. One that waits for the
    // music program is asked again every two seconds and would answer over them; a device, once it runs, stays quiet.
    openTall([](AppSettings& s) { s.audioSource = "mic"; });
    ASSERT_TRUE(waitUntil([&] { return engine->audioOK(); }));
    click("Niveau auto");
    clock.advance(3.4);
    settleViews();
    click("Mesure… 5 s");
    EXPECT_TRUE(isShown("Mesure… 5 s")) << "a second press must not start again";
    engine->limiting = 6.8f;
    engine->loudness = -10.6;
    engine->audioNeedsPermission = true;
    engine->micDenied = true;
    settleViews();
    EXPECT_TRUE(isShown("LIMITEUR") && isShown("-11 LUFS") && isShown("Ouvrir les réglages"));
    shoot("warnings");

    clock.advance(5.5);
    settleViews();
    EXPECT_TRUE(isShown("Pas assez de son*"));
    EXPECT_FALSE(isShown("LIMITEUR"));
    shoot("auto-level");
    press("Escape");
    EXPECT_EQ(engine->autoLevel(), StudioEngine::AutoLevelState());

    click("Ducking*");
    EXPECT_TRUE(menuTitles().contains("[Un peu (-6 dB)]"));
    choose("Baisser le jeu et la musique quand je parle");
    click("Ducking*");
    screenshot(QApplication::activePopupWidget(), "sound-ducking-menu");
    choose("Beaucoup (-16 dB)");
    EXPECT_TRUE(settings().ducking);
    EXPECT_EQ(settings().duckingDB, 16);

    engine->setAudioMuted(true);
    settleViews();
    EXPECT_TRUE(isShown("Tout est coupé"));
    EXPECT_FALSE(isShown("Niveau auto"));
}

TEST_F(SoundPanels, EffectsGoToTheirOwnTrack)
{
    openTall([](AppSettings& s) {
        s.micSource = "mic";
        s.track1Denoise = 59.9;
    });
    click("Anti-bruit 59 %");
    EXPECT_TRUE(isShown("⚠️ Piste*"));
    EXPECT_EQ(settings().track1Denoise, 59.9) << "showing a value does not round it";
    shoot("denoise-music");
    press("Escape");

    click("Anti-bruit : off");
    slide("Anti-bruit", 1);
    EXPECT_EQ(settings().track2Denoise, 100);
    click("30 %");
    EXPECT_EQ(settings().track2Denoise, 30);
    shoot("denoise");
    press("Escape");

    click("Voix : Normale");
    screenshot(QApplication::activePopupWidget(), "sound-voice-menu");
    choose("Grave");
    click("Voix : Normale");
    EXPECT_EQ(menuTitles().last(), "Écho") << "the microphone carries no music to warn about";
    choose("Robot");
    EXPECT_EQ(settings().track1Voice, VoicePreset::deep);
    EXPECT_EQ(settings().track2Voice, VoicePreset::robot);
}

TEST_F(SoundPanels, AChainIsBuiltOrderedSavedAndRecalledOnTheOtherTrack)
{
    openTall([](AppSettings& s) { s.micSource = "mic"; });
    click("Plugins");
    type("Nom de ton preset*", "Rien");
    EXPECT_FALSE(find("Enregistrer", find("Garde la chaîne*"))->isEnabled());
    shoot("plugins-empty");

    click("Voix claire");
    type("Rechercher*", " aureverb ");
    const QString reverb = PluginHost::displayName("AUReverb2", PluginHost::builtInManufacturer);
    click(reverb);
    ASSERT_EQ(chain(1), QStringList({"AUHipass", "AUParametricEQ", "AUReverb2"}));
    EXPECT_FALSE(find("Monter*")->isEnabled() || lower("Descendre")->isEnabled());
    click(lower("Monter*"));
    click("Désactiver pour comparer*");
    EXPECT_EQ(chain(1), QStringList({"AUHipass", "AUReverb2", "AUParametricEQ"}));
    EXPECT_EQ(engine->plugins(1).front().bypassed, true);

    type("Nom de ton preset*", "Ma voix");
    press("Return");
    ASSERT_EQ(settings().pluginPresets.size(), 1u);
    type("Rechercher*", "eq");
    shoot("plugins");
    click("Voix claire");
    EXPECT_EQ(chain(1), QStringList{"AUReverb2"});
    click("Retirer");
    EXPECT_TRUE(isShown("Aucun plugin sur cette piste*"));
    press("Escape");

    click(lower("Plugins"));
    click("Ma voix");
    EXPECT_EQ(chain(2).size(), 3);
    EXPECT_TRUE(chain(1).isEmpty() && isShown("Plugins (3)"));
    rightClick("Ma voix");
    choose("Supprimer ce preset");
    EXPECT_TRUE(settings().pluginPresets.empty());

    ASSERT_TRUE(
        waitUntil([&] { return EngineInternals::pluginHost(*engine).unit(engine->plugins(2).front().id, 2) != nullptr; }));
    click("Ouvrir les réglages");
    ASSERT_EQ(engine->openPlugins().size(), 1u);
    EXPECT_EQ(engine->openPlugins().front().track, 2);
}

TEST_F(SoundPanels, ScrollingReachesEveryInstalledEffectUnderItsMaker)
{
    openTall();
    click("Plugins");
    ASSERT_TRUE(waitUntil([] { return !isShown("Lecture des plugins installés…"); }));
    QWidget* list = find(PluginHost::displayName("AUDynamicsProcessor", PluginHost::builtInManufacturer));
    while (list && !qobject_cast<QScrollArea*>(list))
        list = list->parentWidget();
    ASSERT_TRUE(list);
    QScrollBar* bar = static_cast<QScrollArea*>(list)->verticalScrollBar();
    QStringList seen;
    for (int offset = 0; offset < bar->maximum() + list->height(); offset += list->height()) {
        bar->setValue(offset);
        settleViews();
        seen += shownNames(list);
    }
    for (const PluginHost::Available& unit : PluginHost::installed())
        EXPECT_TRUE(seen.contains(PluginHost::displayName(unit.name, unit.manufacturer))) << unit.name.toStdString();
    EXPECT_FALSE(isShown("Inclus avec*"));
    shoot("plugins-scrolled");

    type("Rechercher*", "vellmore");
    EXPECT_TRUE(isShown("Inclus avec*"));
    type("Rechercher*", "no such effect");
    EXPECT_TRUE(shownNames(list).isEmpty());
}

TEST_F(SoundPanels, TheVoiceChatStripUnfoldsAndSaysWhatIsWrong)
{
    openTall();
    EXPECT_FALSE(isShown("Couper tes potes*"));
    click("Party Discord");
    ASSERT_TRUE(settings().discordVoice);
    ASSERT_TRUE(waitUntil([&] { return isShown("Cacher le bouton mute*"); }));
    click("Cacher le bouton mute*");
    click("Couper tes potes*");
    slide("Volume de tes potes*", 0);
    EXPECT_TRUE(settings().discordMuted && !settings().floatingMute);
    EXPECT_TRUE(isShown("-30 dB"));
    click("Couper ton micro pour Discord*");
    EXPECT_TRUE(waitUntil([&] { return isShown("Discord n'est pas ouvert."); }));
    shoot("discord");
    click("Discord connecté");
    EXPECT_FALSE(isShown("Discord n'est pas ouvert."));
}

TEST_F(SoundPanels, MusicIsAddedPlayedAndRemovedAndTheCrowdIsChosen)
{
    for (const QString name : {"Ouverture", "Un titre bien trop long pour tenir sur une seule ligne"}) {
        dialogs.files << scratchFolder() + '/' + name + ".flac";
        ASSERT_EQ(
            QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=d=300:r=8000", dialogs.files.last()}), 0);
    }
    openTall([](AppSettings& s) { s.floatingMusic = false; });
    engine->dialogs = &dialogs;
    click("Ajouter des morceaux");
    EXPECT_TRUE(dialogs.fileRequests.at(0).extensions.contains("flac"));
    click("Un titre bien*");
    ASSERT_TRUE(ticksUntil([&] { return engine->albumLevel() > -30; }));
    EXPECT_EQ(engine->music().current(), 1);

    slide("De combien la musique baisse*", 0);
    EXPECT_EQ(settings().albumDuckDB, 24);
    click("Son du public");
    click("Choisir l'appli*");
    choose(AppNames::name("org.mozilla.firefox"));
    slide("Volume du public*", 1);
    click("Couper le public*");
    EXPECT_TRUE(settings().crowdVoice);
    EXPECT_TRUE(settings().crowdMuted);
    EXPECT_EQ(settings().crowdGainDB, 12);
    EXPECT_EQ(settings().crowdApp, "org.mozilla.firefox");
    shoot("music");

    click("Retirer « Ouverture »*");
    EXPECT_TRUE(engine->music().isPlaying());
    click("Mettre la musique en pause");
    EXPECT_FALSE(engine->music().isPlaying());
    click("Couper la musique");
    click("Ne plus entendre la musique*");
    click("Baisser la musique quand je parle");
    EXPECT_TRUE(settings().albumMuted && !settings().albumMonitor && !settings().albumDuck);
    click("Afficher un mini-lecteur*");
    EXPECT_TRUE(engine->showsFloatingMusic());
}

TEST_F(SoundPanels, ARunningCallBecomesTheGuestUntilItIsEnded)
{
    const auto call = playTone("zoom", 1300, 0.1);
    start();
    ASSERT_TRUE(ticksUntil([] { return AppNames::isRunning("us.zoom.xos"); }));
    ViewWindow view([&] {
        ui::View add = ui::PopUpButton("Ajouter", [&](ui::Menu& menu) { ui::GuestMenu(menu, *engine); });
        return ui::Panel(8, {add, ui::GuestControls(*engine)});
    });
    click("Ajouter");
    choose(L("Invité en appel vidéo (FaceTime, WhatsApp…)"));
    choose("Zoom");
    EXPECT_TRUE(engine->editedFormat().showGuest && isShown("Voix de Zoom"));
    ASSERT_TRUE(ticksUntil([&] { return engine->guestLevel() > -25; }));
    slide("Volume de l'invité*", 0);
    click("Couper la voix de l'invité*");
    EXPECT_TRUE(settings().guestMuted && settings().guestGainDB == -30);
    screenshot(&view, "sound-guest");
    click("Terminer l'invité");
    EXPECT_FALSE(settings().guestApp || engine->editedFormat().showGuest);
}

} // namespace
} // namespace vellmore::test
