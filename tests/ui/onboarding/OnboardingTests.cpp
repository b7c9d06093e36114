// The first-run assistant in the real main window, driven by clicks, with a loopback stand-in for the upload test.
#include "accounts/Keychain.h"
#include "base/AppInfo.h"
#include "capture/CameraCapture.h"
#include "support/LoopbackServer.h"
#include "support/RtmpServer.h"
#include "support/TestCamera.h"
#include "support/ui/WindowFixture.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace vellmore::test {
namespace {

const QString upload = "POST /__up";

class Onboarding : public WindowFixture {
protected:
    Onboarding()
    {
        AppInfo::setValue("speedTest", speedService.url("/__up"));
        for (const Platform platform : allCases<Platform>())
            Keychain::setStreamKey({}, platform);
    }

    // A newcomer's first start: nothing is known yet.
    void openAsNewcomer(QSize size = {1024, 680})
    {
        start([](AppSettings& initial) {
            initial.onboardingDone = false;
            initial.seenTips = {"scenes", "preview", "add", "sound", "destinations", "goLive"};
        });
        // The assistant, not the window, has the keyboard.
        window = std::make_unique<ui::MainWindow>(*engine);
        window->resize(size);
        window->show();
        ASSERT_TRUE(waitUntil([] { return isOpen() && QApplication::activeWindow() == sheet(); }));
    }

    static bool isOpen() { return isShown("Passer l'assistant"); }
    static QWidget* sheet() { return find("Passer l'assistant")->window(); }
    static bool isAt(int step) { return isShown(QString::number(step) + " / 6"); }
    static QLineEdit* keyField(Platform platform)
    {
        return qobject_cast<QLineEdit*>(find("Clé de stream " + platformName(platform), sheet()));
    }
    const DestinationConfig& destination(Platform platform) const { return settings().destinations[std::size_t(platform)]; }

    // Every name of the step must be true on this system.
    void lookAt(const QString& name)
    {
        static const QRegularExpression foreign("\\bMac\\b|macOS|Finder|Apple|Logic|Pro Tools|[⌘⌃⌥]");
        EXPECT_EQ(shownNames(sheet()).filter(foreign).join('\n'), "") << name;
        screenshot(sheet(), "onboarding-" + name);
    }

    LoopbackServer speedService;
};

TEST_F(Onboarding, FromAnEmptyHomeToALiveOnTheLocalServer)
{
    const RtmpServer ingest;
    openAsNewcomer();
    EXPECT_TRUE(isAt(1));
    lookAt("1-welcome");
    click("Discussion / podcast");
    click("Continuer");
    EXPECT_EQ(settings().sceneTabs.front().id, "talk");
    EXPECT_EQ(settings().activeScene().name, "Face caméra");

    EXPECT_TRUE(isAt(2));
    const AudioDeviceInfo microphone = AudioCapture::inputDevices().at(0);
    click("Ton micro pour parler (piste 2)");
    choose(microphone.name);
    EXPECT_EQ(settings().micSource, microphone.id);
    lookAt("2-sound");

    // Plugged in while the assistant is open, as the empty step tells.
    const TestCamera webcam({.name = "Webcam"});
    ASSERT_TRUE(waitUntil([] { return !CameraCapture::cameras().empty(); }));
    click("Continuer");
    EXPECT_FALSE(isShown("Aucune caméra trouvée. Branche-la*", sheet()));
    click("Ta caméra (celle qui te filme)");
    EXPECT_EQ(menuTitles().size(), 2);
    choose("Webcam");
    EXPECT_EQ(settings().cameraID, CameraCapture::cameras().at(0).id);
    lookAt("3-cameras");

    click("Continuer");
    EXPECT_FALSE(keyField(Platform::custom)->isEnabled());
    click(platformName(Platform::custom));
    EXPECT_TRUE(destination(Platform::custom).enabled);
    type(keyField(Platform::custom), " first-live ");
    EXPECT_EQ(keyField(Platform::custom)->echoMode(), QLineEdit::Password);
    lookAt("4-platforms");
    click("Continuer");
    EXPECT_EQ(Keychain::streamKey(Platform::custom), "first-live");
    EXPECT_EQ(engine->platformsWithKey(), std::set{Platform::custom});

    EXPECT_TRUE(isAt(5));
    speedService.onEach(upload, {ServedAnswer{.status = 503}, ServedAnswer{.status = 503}, ServedAnswer{}});
    const DestinationConfig before = destination(Platform::custom);
    click("Tester ma connexion");
    ASSERT_TRUE(waitUntil([] { return isShown("Réessayer"); }, 120));
    EXPECT_TRUE(isShown("Test impossible : vérifie ta connexion internet."));
    EXPECT_EQ(destination(Platform::custom), before);
    lookAt("5-connection-failed");
    click("Réessayer");
    ASSERT_TRUE(waitUntil([] { return isShown("Refaire le test"); }, 120));
    EXPECT_EQ(speedService.requests(upload).size(), 4u);
    EXPECT_TRUE(isShown("Vitesse d'envoi : *"));
    // Loopback is faster than any platform takes.
    EXPECT_EQ(destination(Platform::custom).videoKbps, 8000);
    EXPECT_EQ(destination(Platform::custom).resolution, OutputResolution::p1080);
    EXPECT_TRUE(isShown("Serveur perso : 1080p, 8000 kbps"));
    lookAt("5-connection");

    click("Continuer");
    EXPECT_TRUE(isAt(6));
    click("Niveau auto");
    EXPECT_TRUE(isShown("Mesure… 8 s"));
    lookAt("6-volume-measuring");
    clock.advance(9);
    ASSERT_TRUE(waitUntil([] { return isShown("Pas assez de son*"); }));
    lookAt("6-volume");
    click("Niveau auto");
    EXPECT_TRUE(isShown("Mesure… 8 s"));
    click("Terminer");
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(settings().onboardingDone);

    // The one thing left is the custom server's address, in the settings.
    click("Réglages (Ctrl+,)");
    type(find("Serveur", find("Réglages de " + platformName(Platform::custom))), ingest.url());
    click("Terminé");
    click("Passer en live");
    click("Lancer le live");
    EXPECT_TRUE(waitUntil([&] { return ingest.isPublishing("first-live"); }, 60));
}

TEST_F(Onboarding, KeysWaitForTheirStepToBeLeftAndARefusalIsShown)
{
    openAsNewcomer();
    engine->storeStreamKey("kept", Platform::kick);
    for (int step = 1; step < 4; ++step)
        click("Continuer");
    EXPECT_EQ(keyField(Platform::kick)->placeholderText(), "clé déjà enregistrée ✓");
    EXPECT_EQ(keyField(Platform::twitch)->placeholderText(), "clé de stream");
    click("Twitch");
    click("Kick");
    type(keyField(Platform::twitch), "typed");
    type(keyField(Platform::kick), " \t ");
    click("Twitch");
    EXPECT_FALSE(keyField(Platform::twitch)->isEnabled());
    click("Retour");
    EXPECT_EQ(Keychain::streamKey(Platform::twitch), "");
    click("Continuer");
    EXPECT_EQ(keyField(Platform::twitch)->text(), "typed");
    click("Continuer");
    EXPECT_TRUE(isAt(5));
    EXPECT_EQ(Keychain::streamKey(Platform::twitch), "typed");
    EXPECT_EQ(Keychain::streamKey(Platform::kick), "kept");

    click("Retour");
    EXPECT_EQ(keyField(Platform::twitch)->text(), "");
    EXPECT_EQ(keyField(Platform::twitch)->placeholderText(), "clé déjà enregistrée ✓");
    run("dbus-send",
        {"--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
            "array:objpath:/org/freedesktop/secrets/collection/login"});
    Keychain::forgetCache();
    ASSERT_TRUE(waitUntil([] { return !Keychain::isReading(); }));
    type(keyField(Platform::kick), "precious");
    click("Passer l'assistant");
    EXPECT_TRUE(isShown("Les clés de stream n'ont pas été enregistrées*"));
    click("OK");
    ASSERT_TRUE(isOpen());
    EXPECT_TRUE(isAt(4));
    EXPECT_EQ(keyField(Platform::kick)->text(), "precious");
    EXPECT_FALSE(settings().onboardingDone);
}

TEST_F(Onboarding, AProfileIsAppliedOnceForEachShowing)
{
    openAsNewcomer();
    click("Jeux vidéo");
    click("Continuer");
    click("Retour");
    click("Montage / création");
    click("Continuer");
    EXPECT_EQ(settings().sceneTabs.front().id, "playstation");
    press("Esc");
    EXPECT_FALSE(isOpen());
    EXPECT_FALSE(settings().onboardingDone);

    click("Aide");
    choose("Guide de démarrage");
    ASSERT_TRUE(waitUntil([] { return isOpen(); }));
    EXPECT_TRUE(isAt(1));
    click("Passer l'assistant");
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(settings().onboardingDone);
    EXPECT_EQ(settings().sceneTabs.front().id, "music");
    EXPECT_EQ(settings().activeScene().name, "Je chante");
}

TEST_F(Onboarding, TheListsLeaveOutWhatTrackOneAndTheCaptureCardAlreadyUse)
{
    const TestCamera card({.name = "Elgato HD60 S"}), face({.name = "Visage"});
    ASSERT_TRUE(waitUntil([] { return CameraCapture::cameras().size() == 2; }));
    openAsNewcomer();
    click("Continuer");
    const AudioDeviceInfo microphone = AudioCapture::inputDevices().at(0);
    click("Ce qu'on entend (piste 1)");
    choose(microphone.name);
    EXPECT_EQ(settings().audioSource, microphone.id);
    engine->updateSettings([&](AppSettings& record) { record.micSource = microphone.id; });
    click("Ton micro pour parler (piste 2)");
    EXPECT_FALSE(menuTitles().join('\n').contains(microphone.name)) << menuTitles().join(", ");
    choose("Aucun (ma voix passe déjà par la piste 1)");
    EXPECT_EQ(settings().micSource, std::nullopt);

    QString cardID, faceID;
    for (const CameraInfo& camera : CameraCapture::cameras())
        (camera.name == "Visage" ? faceID : cardID) = camera.id;
    engine->updateSettings([&](AppSettings& record) {
        record.cameraID = cardID;
        record.camera2ID = faceID;
    });
    click("Continuer");
    EXPECT_TRUE(isShown("Carte de capture trouvée : Elgato HD60 S. L'onglet Jeux l'affiche en grand, avec ta caméra en petit."));
    EXPECT_TRUE(isShown("Visage", find("Ta caméra (celle qui te filme)")));
    click("Ta caméra (celle qui te filme)");
    EXPECT_EQ(menuTitles(), (QStringList{"Aucune", "✓ Visage"}));
    choose("Visage");
    // The music tab films with camera 1.
    EXPECT_EQ(settings().cameraID, faceID);
    lookAt("3-cameras-with-card");
}

TEST_F(Onboarding, EveryStepFitsALargerWindowToo)
{
    openAsNewcomer({1440, 900});
    EXPECT_EQ(sheet()->width(), 560);
    for (int step = 1; step <= 6; ++step) {
        lookAt("large-" + QString::number(step));
        if (step < 6)
            click("Continuer");
    }
}

} // namespace
} // namespace vellmore::test
