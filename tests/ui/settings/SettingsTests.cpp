#include "accounts/Keychain.h"
#include "capture/CameraCapture.h"
#include "remote/GlobalHotkeys.h"
#include "support/EngineInternals.h"
#include "support/RtmpServer.h"
#include "support/TestCamera.h"
#include "support/ui/SettingsFixture.h"

#include <QDirIterator>
#include <QRegularExpression>

namespace vellmore::test {
namespace {

class Settings : public SettingsFixture {
protected:
    static QWidget* in(Platform platform, const QString& name)
    {
        return find(name, find("Réglages de " + platformName(platform)));
    }
    static QString textOf(QWidget* field) { return qobject_cast<QLineEdit*>(field)->text(); }
    const DestinationConfig& destination(Platform platform) const { return settings().destinations[std::size_t(platform)]; }

    // Real keys, since the recorder goes by their position and the X server holds the hot keys.
    static void strike(const QString& keys)
    {
        run("xdotool", {"key", keys});
        QGuiApplication::sync();
        settleViews();
    }
};

TEST_F(Settings, ATypedKeyReachesTheKeyringAndTheServerAndNeverAFile)
{
    const RtmpServer server;
    open([](AppSettings& initial) {
        for (DestinationConfig& each : initial.destinations) {
            each.enabled = each.platform == Platform::custom;
            each.resolution = OutputResolution::p720;
        }
    });
    openSettings();
    EXPECT_TRUE(engine->meterUpdatesPaused);
    type(in(Platform::custom, "Serveur"), server.url());
    type(in(Platform::custom, "Clé de stream"), " typed-secret ");
    click("Général");
    click("Plateformes");
    EXPECT_EQ(Keychain::streamKey(Platform::custom), "");
    press("Return");
    EXPECT_FALSE(isOpen());
    EXPECT_FALSE(engine->meterUpdatesPaused);
    EXPECT_EQ(engine->platformsWithKey(), std::set{Platform::custom});
    Keychain::forgetCache();
    ASSERT_TRUE(waitUntil([] { return !Keychain::isReading(); }));
    EXPECT_EQ(Keychain::streamKey(Platform::custom), "typed-secret");

    engine->goLive();
    EXPECT_TRUE(waitUntil([&] { return server.isPublishing("typed-secret"); }, 60));
    openSettings();
    EXPECT_FALSE(in(Platform::custom, "Serveur")->isEnabled());
    click("Image et son");
    EXPECT_FALSE(find("Images par seconde")->isEnabled());

    clock.advance(1);
    window.reset();
    stop();
    for (QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();) {
        const QString path = files.next();
        EXPECT_FALSE(path.contains("Vellmore") && readFile(path).value_or("").contains("typed-secret")) << path;
    }
}

TEST_F(Settings, OnlyEditedKeysAreWrittenAndOnlyOnFinishing)
{
    open();
    for (const Platform platform : {Platform::twitch, Platform::kick})
        engine->storeStreamKey("old", platform);
    openSettings();
    type(in(Platform::kick, "Clé de stream"), "dropped");
    press("Esc");
    EXPECT_FALSE(isOpen());

    openSettings();
    EXPECT_EQ(textOf(in(Platform::kick, "Clé de stream")), "old");
    type(in(Platform::kick, "Clé de stream"), "  ");
    type(in(Platform::twitch, "Clé de stream"), "old");
    engine->applyTwitchKey("fetched");
    engine->applyYouTubeKey("fetched too", "rtmp://127.0.0.1/live");
    click("Général");
    click("Relancer l'assistant de démarrage");
    EXPECT_EQ(Keychain::streamKey(Platform::twitch), "fetched");
    EXPECT_EQ(engine->platformsWithKey(), (std::set{Platform::twitch, Platform::youtube}));
    EXPECT_FALSE(isOpen());
    EXPECT_FALSE(engine->showOnboarding());
    clock.advance(0.5);
    EXPECT_TRUE(engine->showOnboarding());
}

TEST_F(Settings, AKeyThatTheKeyringRefusesIsReportedAndStaysInItsField)
{
    open();
    engine->storeStreamKey("old", Platform::twitch);
    run("dbus-send",
        {"--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
            "array:objpath:/org/freedesktop/secrets/collection/login"});
    Keychain::forgetCache();
    openSettings();
    EXPECT_TRUE(isShown("Le trousseau de clés est verrouillé*"));
    type(in(Platform::kick, "Clé de stream"), "precious");
    click("Terminé");
    EXPECT_TRUE(isShown("Les clés de stream n'ont pas été enregistrées*"));
    click("OK");
    ASSERT_TRUE(isOpen());
    EXPECT_EQ(textOf(in(Platform::kick, "Clé de stream")), "precious");
}

TEST_F(Settings, QualityBoundsTheBitRateAndTheFooterAddsItUp)
{
    open([](AppSettings& initial) {
        for (DestinationConfig& each : initial.destinations)
            each = {
                .platform = each.platform, .enabled = each.platform == Platform::youtube, .videoKbps = 6000, .audioKbps = 160};
    });
    openSettings();
    EXPECT_TRUE(isShown("Débit total envoyé : 6.2 Mbps. Prévois au moins 10 Mbps d'upload stable. Les clés*"));
    EXPECT_FALSE(in(Platform::twitch, "4K"));

    click(in(Platform::youtube, "4K"));
    EXPECT_EQ(destination(Platform::youtube).videoKbps, 20000);
    click(in(Platform::youtube, "Augmenter"));
    click(in(Platform::youtube, "1080p"));
    EXPECT_EQ(destination(Platform::youtube).videoKbps, 20500);
    EXPECT_FALSE(in(Platform::youtube, "Augmenter")->isEnabled());
    click(in(Platform::youtube, "Son"));
    choose("320 kbps");
    click(in(Platform::youtube, "Débit adaptatif"));
    EXPECT_EQ(destination(Platform::youtube).audioKbps, 320);
    EXPECT_FALSE(destination(Platform::youtube).adaptive);
    EXPECT_EQ(destination(Platform::twitch).videoKbps, 6000);
}

TEST_F(Settings, PictureSoundAndChatFollowTheirControls)
{
    const TestCamera face({.name = "Visage"}), other({.name = "Clavier"});
    ASSERT_TRUE(waitUntil([] { return CameraCapture::cameras().size() == 2; }));
    open();
    engine->updateSettings([](AppSettings& record) {
        record.cameraID = "gone";
        record.camera2ID = std::nullopt;
        for (const CameraInfo& camera : CameraCapture::cameras()) {
            if (camera.name == "Clavier")
                record.camera3ID = camera.id;
        }
    });
    openSettings("Image et son");
    click("Caméra");
    EXPECT_EQ(menuTitles(), (QStringList{"Visage", "Carte de capture (automatique)", "✓ Caméra débranchée"}));
    choose("Carte de capture (automatique)");
    EXPECT_EQ(settings().cameraID, CameraCapture::anyCaptureCard);
    click("Images par seconde");
    choose("60 i/s");
    EXPECT_EQ(settings().fps, 60);
    const AudioDeviceInfo device = AudioCapture::inputDevices().at(0);
    click("Source du son");
    choose(device.name);
    EXPECT_EQ(settings().audioSource, device.id);
    slide("Décalage du son", 0);
    EXPECT_TRUE(isShown("-300 ms"));

    click("Chat");
    type("Clé API YouTube", " AIza ");
    EXPECT_EQ(settings().youtubeAPIKey, " AIza ");
    EXPECT_EQ(qobject_cast<QLineEdit*>(find("Clé API YouTube"))->echoMode(), QLineEdit::Password);
}

TEST_F(Settings, HistoryRestoresTheChosenDayAfterAConfirmation)
{
    open([](AppSettings& initial) { initial.youtubeVideoID = "then"; });
    ASSERT_TRUE(waitUntil([] { return !SettingsStore::history().empty(); }));
    engine->updateSettings([](AppSettings& record) { record.youtubeVideoID = "now"; });
    openSettings("Général");
    click("Revenir à ces réglages…");
    click("Annuler");
    EXPECT_EQ(settings().youtubeVideoID, "now");
    click("Revenir à ces réglages…");
    click("Restaurer");
    EXPECT_EQ(settings().youtubeVideoID, "then");

    QDir(SettingsStore::historyFolder()).removeRecursively();
    click("Chat");
    click("Général");
    EXPECT_TRUE(isShown("La première sauvegarde se fait au prochain lancement de l'app."));
    EXPECT_FALSE(isShown("Revenir à ces réglages…"));
}

TEST_F(Settings, TheRecorderTakesEveryKeyUntilItHasACombination)
{
    const QString scene1 = "Scène 1 de l'onglet en direct : ", mute = "Couper / remettre le son du live : ";
    open();
    openSettings("Télécommande");
    click(scene1 + "Super+Alt+1");
    for (const char* refused : {"a", "shift+a", "space", "Return", "Tab"})
        strike(refused);
    EXPECT_TRUE(isShown(scene1 + "Tape les touches…"));
    strike("super+alt+m");
    EXPECT_TRUE(waitUntil([&] { return isShown(scene1 + "Super+Alt+M"); }));
    EXPECT_EQ(settings().hotkeysOff, QStringList{"muteLive"});
    EXPECT_FALSE(engine->audioMuted());

    click(mute + "Aucun");
    strike("ctrl+shift+k");
    ASSERT_TRUE(waitUntil([&] { return isShown(mute + "Ctrl+Maj+K"); }));
    EXPECT_TRUE(settings().hotkeysOff.isEmpty());
    strike("ctrl+shift+k");
    EXPECT_TRUE(waitUntil([&] { return engine->audioMuted(); }));

    click(mute + "Ctrl+Maj+K");
    strike("Escape");
    ASSERT_TRUE(waitUntil([&] { return isShown(mute + "Ctrl+Maj+K"); }));
    click(mute + "Ctrl+Maj+K");
    strike("BackSpace");
    EXPECT_TRUE(waitUntil([&] { return isShown(mute + "Aucun"); }));
    click("Rétablir les raccourcis d'origine");

    click(mute + "Super+Alt+M");
    click(scene1 + "Super+Alt+1");
    EXPECT_TRUE(isShown(mute + "Super+Alt+M"));
    EXPECT_TRUE(EngineInternals::hotkeys(*engine).paused());
    click("Chat");
    EXPECT_FALSE(EngineInternals::hotkeys(*engine).paused());
}

TEST_F(Settings, EveryTabIsWordedForThisSystem)
{
    open([](AppSettings& initial) { initial.remoteAPI = true; });
    press("Ctrl+,");
    ASSERT_TRUE(waitUntil([] { return isOpen(); }));
    EXPECT_EQ(sheet()->size(), QSize(640, 720));
    const QRegularExpression foreign("\\bMac\\b|macOS|Finder|Apple|Logic|[⌘⌃⌥]|jamais dans le live");
    int number = 0;
    for (const char* tab : {"Plateformes", "Comptes et titre", "Image et son", "Chat", "Télécommande", "Général"}) {
        click(tab);
        EXPECT_EQ(shownNames(sheet()).filter(foreign).join('\n'), "");
        lookAt(QString::number(++number));
    }
}

} // namespace
} // namespace vellmore::test
