// Going live, recording and replays through the engine, with a real ingest server and a real keyring.
#include "accounts/Keychain.h"
#include "base/AppPaths.h"
#include "base/Files.h"
#include "base/Text.h"
#include "recording/Recorder.h"
#include "recording/VirtualCamera.h"
#include "support/EngineFixture.h"
#include "support/EngineInternals.h"
#include "support/FileSizeLimit.h"
#include "support/InstalledCamera.h"
#include "support/MediaProbe.h"
#include "support/Pictures.h"
#include "support/RtmpServer.h"

#include <QRegularExpression>

#include <csignal>

namespace vellmore::test {
namespace {

using State = StreamSession::State;

DestinationConfig& destinationOf(AppSettings& record, Platform platform)
{
    return *std::ranges::find(record.destinations, platform, &DestinationConfig::platform);
}

class EngineOutputs : public EngineFixture {
protected:
    void SetUp() override
    {
        QDir(AppPaths::recordings()).removeRecursively();
        for (const Platform platform : allCases<Platform>())
            Keychain::setStreamKey("", platform);
    }

    // Settings for a light live to these platforms; each key is the platform's stored name.
    Prepare liveTo(const std::vector<Platform>& platforms, bool recordWithLive = false)
    {
        return [=, this](AppSettings& record) {
            record.recordWithLive = recordWithLive;
            for (const Platform platform : platforms) {
                Keychain::setStreamKey(rawValue(platform), platform);
                destinationOf(record, platform) = {
                    platform, true, defaultFormat(platform), server.url(), 1000, 128, OutputResolution::p720};
            }
        };
    }

    bool reaches(Platform platform, const State& state)
    {
        return waitUntil(
            [&] { return engine->destinationStates().contains(platform) && engine->destinationStates().at(platform) == state; },
            60);
    }

    bool bannerStarts(const QString& text)
    {
        return waitUntil([&] { return engine->banner().value_or("").startsWith(text); }, 120);
    }

    // A movie takes its name with its first fragment.
    bool hasRecordedSome(qsizetype movies)
    {
        return waitUntil(
            [&] { return QDir(*EngineInternals::recorder(*engine).folder()).entryList({"*.mov"}).size() == movies; }, 120);
    }

    static bool markerExists() { return QFile::exists(AppPaths::support() + "/live-session.json"); }

    RtmpServer server;
};

TEST_F(EngineOutputs, GoesLiveInBothFormatsRecordsAlongAndStops)
{
    start();
    engine->requestLive();
    EXPECT_EQ(engine->alert(), "Active au moins une plateforme en bas de la fenêtre.");
    EXPECT_EQ(engine->toggleLiveRemotely(), engine->alert());

    start(liveTo({Platform::twitch, Platform::tiktok}, true));
    engine->setAudioMuted(true);
    EXPECT_TRUE(engine->goLiveWarnings().contains("Le son est coupé."));
    engine->requestLive();
    ASSERT_TRUE(engine->showGoLiveConfirm());
    engine->goLive();
    EXPECT_TRUE(engine->isLive() && engine->isRecording() && markerExists() && !engine->showGoLiveConfirm());
    ASSERT_TRUE(waitUntil([&] { return server.recordedSeconds("twitch") > 1 && server.recordedSeconds("tiktok") > 1; }, 120));
    engine->refreshStats();
    EXPECT_EQ(engine->destinationStats().size(), 2u);

    engine->requestLive();
    EXPECT_FALSE(engine->isLive() || engine->isRecording() || markerExists() || engine->showGoLiveConfirm());
    EXPECT_TRUE(engine->destinationStats().empty());
    const QDir folder(*EngineInternals::recorder(*engine).folder());
    stop(); // at once: quitting has to wait for the files
    EXPECT_TRUE(folder.dirName().endsWith(" · Live"));
    EXPECT_GT(probe(folder.filePath(folder.entryList({"*16x9.mov"}).value(0))).duration, 1);
    EXPECT_EQ(pictureAt(server.recordings("twitch").last(), 0).size(), QSize(1280, 720));
    EXPECT_EQ(pictureAt(server.recordings("tiktok").last(), 0).size(), QSize(720, 1280));
}

TEST_F(EngineOutputs, TellsOfALossAReturnAndAFailureWhileTheOthersGoOn)
{
    start(liveTo({Platform::twitch, Platform::kick}));
    engine->storeStreamKey("wrong", Platform::kick);
    ASSERT_EQ(engine->toggleLiveRemotely(), std::nullopt);
    EXPECT_TRUE(bannerStarts("Kick : Connexion refusée"));
    ASSERT_TRUE(reaches(Platform::twitch, State::live()));

    QStringList banners;
    const auto watching = engine->banner.observe([&] { banners << engine->banner().value_or(""); });
    server.drop("twitch");
    ASSERT_TRUE(bannerStarts("Twitch est de retour en direct."));
    EXPECT_EQ(banners, (QStringList{"Twitch a décroché, reconnexion en cours…", "Twitch est de retour en direct."}));
    clock.advance(60);
    engine->stopLive();
    EXPECT_TRUE(reaches(Platform::kick, State::stopped()));

    // The report says what the banners said: one went out, the other never did.
    ASSERT_TRUE(engine->liveSummary());
    EXPECT_EQ(engine->liveSummary()->failure(Platform::twitch), std::nullopt);
    EXPECT_EQ(engine->liveSummary()->failure(Platform::kick), "rien envoyé — Connexion refusée : vérifie le serveur et la clé");
}

// The keyring's daemon stops answering; the engine starts all the same, and nothing says that the key is missing.
class StuckKeyring : public EngineOutputs {
protected:
    void SetUp() override
    {
        EngineOutputs::SetUp();
        Keychain::setStreamKey(rawValue(Platform::twitch), Platform::twitch);
        Keychain::flush();
        Keychain::forgetCache();
        signal(SIGSTOP);
    }
    void TearDown() override
    {
        signal(SIGCONT);
        EngineOutputs::TearDown();
    }

    static void signal(int number)
    {
        kill(readFile(qEnvironmentVariable("PRIVATE_DESKTOP") + "/pid/gnome-keyring-daemon")->trimmed().toInt(), number);
    }

    // Twitch is on, and its key is in the keyring.
    void startToTwitch()
    {
        start([this](AppSettings& record) {
            destinationOf(record, Platform::twitch) = {
                Platform::twitch, true, defaultFormat(Platform::twitch), server.url(), 1000, 128, OutputResolution::p720};
        });
    }
};

TEST_F(StuckKeyring, TheLiveWaitsForTheKeysAndStartsOnceTheyAreRead)
{
    startToTwitch();
    // The engine has started without waiting for the keyring, which has not answered yet.
    ASSERT_TRUE(Keychain::isReading());
    EXPECT_TRUE(engine->keysPending());
    EXPECT_EQ(engine->toggleLiveRemotely(), std::nullopt);
    engine->requestLive();
    EXPECT_FALSE(engine->isLive() || engine->alert() || engine->banner());

    signal(SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return engine->isLive(); }));
    EXPECT_FALSE(engine->keysPending());
    EXPECT_EQ(engine->platformsWithKey(), std::set{Platform::twitch});
    ASSERT_TRUE(reaches(Platform::twitch, State::live()));
    EXPECT_FALSE(engine->alert() || engine->showGoLiveConfirm()); // the button's request found the live on air
}

TEST_F(StuckKeyring, ALiveAskedForIsRefusedClearlyWhenTheKeyringNeverAnswers)
{
    startToTwitch();
    ASSERT_TRUE(engine->keysPending());
    engine->requestLive();
    EXPECT_EQ(engine->toggleLiveRemotely(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine->alert().has_value(); }));
    EXPECT_FALSE(engine->isLive() || engine->keysPending());
    EXPECT_TRUE(engine->alert()->startsWith("Il manque le serveur ou la clé de stream pour : Twitch."));
    EXPECT_TRUE(engine->alert()->contains("Aucun trousseau de clés ne répond"));
    EXPECT_TRUE(engine->banner().value_or("").contains("Aucun trousseau de clés ne répond"));
    // Asked once more, the refusal comes at once.
    EXPECT_TRUE(engine->toggleLiveRemotely().value_or("").contains("Aucun trousseau de clés ne répond"));
}

TEST_F(EngineOutputs, AQuickRestartIgnoresTheOldStreamsAndLeavesTheUsersRecordingAlone)
{
    start(liveTo({Platform::instagram}, true));
    engine->startRecording();
    engine->goLive();
    ASSERT_TRUE(reaches(Platform::instagram, State::live()));
    EXPECT_FALSE(engine->banner().value_or("").startsWith("Instagram"));

    engine->stopLive();
    EXPECT_TRUE(engine->isRecording());
    engine->goLive();
    EXPECT_TRUE(engine->banner().value_or("").startsWith("Instagram : c'est la clé de ton dernier live."));
    bool sawStopped = false;
    const auto watching = engine->destinationStates.observe(
        [&] { sawStopped |= engine->destinationStates().at(Platform::instagram) == State::stopped(); });
    ASSERT_TRUE(waitUntil([&] { return engine->destinationStates().contains(Platform::instagram); }));
    ASSERT_TRUE(reaches(Platform::instagram, State::live()));
    EXPECT_FALSE(sawStopped);
}

// Once the battery has ended the live's own recording, one that the user starts again is the user's.
TEST_F(EngineOutputs, AfterAFlatBatteryTheLiveNoLongerOwnsTheRecording)
{
    start(liveTo({Platform::twitch}, true));
    engine->goLive();
    ASSERT_TRUE(engine->isRecording());
    machineReports({.batteryPercent = 5});
    EXPECT_FALSE(engine->isRecording());

    engine->startRecording();
    engine->stopLive();
    EXPECT_TRUE(engine->isRecording());
}

TEST_F(EngineOutputs, ResumesAnInterruptedLiveOnItsSceneUnlessTheUserQuitsFirst)
{
    Uuid onAir;
    const auto afterACrash = [&](AppSettings& record) {
        liveTo({Platform::twitch})(record);
        onAir = record.scenes.at(1).id;
        LiveRecovery::liveStarted(onAir, std::nullopt);
    };
    start(afterACrash);
    EXPECT_EQ(engine->liveScene().id, onAir);
    EXPECT_EQ(engine->editingSceneID(), onAir);
    clock.advance(1);
    EXPECT_TRUE(engine->banner().value_or("").startsWith("Vellmore Live a redémarré"));
    clock.advance(5.9);
    EXPECT_FALSE(engine->isLive());
    clock.advance(0.1);
    EXPECT_TRUE(reaches(Platform::twitch, State::live()));
    EXPECT_EQ(LiveRecovery::pendingResume()->restarts.size(), 2u); // that restart, and this look
    stop();
    EXPECT_FALSE(markerExists());

    start(afterACrash);
    stop();
    EXPECT_FALSE(markerExists());
}

TEST_F(EngineOutputs, DeliveredKeysPointTheirDestinations)
{
    start([](AppSettings& record) { destinationOf(record, Platform::twitch).server.clear(); });
    engine->applyTwitchKey("one");
    engine->applyYouTubeKey("two", "rtmp://given/live");
    AppSettings record = settings();
    EXPECT_EQ(engine->platformsWithKey(), (std::set{Platform::twitch, Platform::youtube}));
    EXPECT_EQ(destinationOf(record, Platform::twitch).server, defaultServer(Platform::twitch));
    EXPECT_TRUE(destinationOf(record, Platform::twitch).enabled);
    EXPECT_EQ(destinationOf(record, Platform::youtube).server, "rtmp://given/live");
    EXPECT_FALSE(destinationOf(record, Platform::youtube).enabled);
}

TEST_F(EngineOutputs, SaysSoWhenARecordingCannotBeWrittenOrFinished)
{
    start([](AppSettings& record) { record.recordMode = RecordMode::both; });
    engine->toggleRecording();
    {
        const FileSizeLimit full(1);
        ASSERT_TRUE(waitUntil([&] { return !engine->isRecording(); }, 120));
        EXPECT_TRUE(engine->alert().value_or("").startsWith("L'enregistrement s'est arrêté"));
        engine->toggleRecording();
        EXPECT_FALSE(engine->isRecording());
        EXPECT_TRUE(engine->alert().value_or("").startsWith("Impossible de démarrer l'enregistrement : "));
    }

    engine->toggleRecording();
    ASSERT_TRUE(hasRecordedSome(2)); // one of each format
    const FileSizeLimit full(1);
    engine->toggleRecording();
    EXPECT_TRUE(waitUntil([&] { return engine->alert().value_or("").startsWith("La fin de l'enregistrement"); }, 120));
}

TEST_F(EngineOutputs, SavesAReplayOfBothFormatsAndAVerticalClip)
{
    start();
    engine->saveReplay();
    EXPECT_TRUE(engine->isReplayOn());
    const auto closedASegment = [](const QString& name) { return QDir(AppPaths::support() + '/' + name).count() > 3; };
    ASSERT_TRUE(waitUntil([&] { return closedASegment("Replay") && closedASegment("Replay autre format"); }, 120));

    engine->saveReplay();
    ASSERT_TRUE(bannerStarts("Replay + clip vertical sauvegardés dans Vidéos"));
    engine->saveTikTokClip();
    ASSERT_TRUE(bannerStarts("Clip TikTok prêt"));
    const QDir folder(AppPaths::recordings() + "/Replays et clips");
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(QStringList(names).replaceInStrings(QRegularExpression(R"( \d{4}-\d\d-\d\d \d\d-\d\d-\d\d)"), ""),
        (QStringList{"Clip TikTok.mp4", "Clip vertical 9x16.mov", "Replay 16x9.mov"}));
    EXPECT_EQ(probe(folder.filePath(names[0])).video.at(0)["height"], "1920");
    EXPECT_EQ(QDir::temp().entryList({"*.mov"}), QStringList());

    // One of the two is not enough for the good news.
    QDir(AppPaths::support() + "/Replay autre format").removeRecursively();
    engine->saveReplay();
    EXPECT_TRUE(bannerStarts("Le replay n'a encore rien à sauvegarder"));
}

TEST_F(EngineOutputs, FeedsTheVirtualCameraInTheChosenFormatAndSwitchesWithoutARestart)
{
    InstalledCameraProgram program;
    ASSERT_TRUE(program.isReady());
    start();
    CameraViewer viewer({1920, 1080}, 30, scratchFolder());
    const auto showsCard = [&] { return shows(viewer.latest(), 10, 10, 0xff0b0b0b, 2); };
    const auto showsProgram = [&] { return viewer.latest() && !showsCard(); };
    ASSERT_TRUE(waitUntil(showsCard));

    engine->setVirtualCamera(CanvasFormat::vertical);
    EXPECT_TRUE(engine->isVirtualCameraOn());
    EXPECT_EQ(settings().virtualCameraFormat, CanvasFormat::vertical);
    EXPECT_EQ(EngineInternals::snapshot(*engine).virtualCamera, CanvasFormat::vertical);
    // The portrait program lies between black bars in the landscape viewer.
    EXPECT_TRUE(waitUntil([&] { return showsProgram() && shows(viewer.latest(), 100, 540, 0xff000000, 0); }));

    engine->setVirtualCamera(CanvasFormat::horizontal);
    EXPECT_EQ(EngineInternals::snapshot(*engine).virtualCamera, CanvasFormat::horizontal);
    EXPECT_TRUE(engine->isVirtualCameraOn());
    EXPECT_EQ(program.errors().count("Vellmore Live connected"), 1);

    engine->setVirtualCamera(false);
    EXPECT_FALSE(engine->isVirtualCameraOn());
    EXPECT_EQ(EngineInternals::snapshot(*engine).virtualCamera, std::nullopt);
    EXPECT_TRUE(waitUntil(showsCard));
    EXPECT_EQ(engine->alert(), std::nullopt);
}

TEST_F(EngineOutputs, TheFirstSwitchOnStartsTheCameraProgramAndWaitsForIt)
{
    CameraExtensionInstaller& installer = CameraExtensionInstaller::shared();
    installer.setPaths({.program = CameraProgram::path(),
        .sender = QCoreApplication::applicationFilePath(),
        .autostartFolder = scratchFolder()});
    ASSERT_EQ(CameraExtensionInstaller::runningProgram(), 0);
    start();
    engine->setVirtualCamera(true);
    EXPECT_FALSE(engine->isVirtualCameraOn());
    ASSERT_TRUE(waitUntil([&] { return engine->isVirtualCameraOn(); }));
    EXPECT_EQ(engine->alert(), std::nullopt);
    EXPECT_EQ(EngineInternals::snapshot(*engine).virtualCamera, settings().virtualCameraFormat);
    EXPECT_NE(CameraExtensionInstaller::runningProgram(), 0);

    engine->setVirtualCamera(false);
    installer.deactivate();
    EXPECT_TRUE(waitUntil([&] { return !installer.isPending() && CameraExtensionInstaller::runningProgram() == 0; }));
}

TEST_F(EngineOutputs, SaysWhyTheVirtualCameraCannotStart)
{
    CameraExtensionInstaller::shared().setPaths(
        {.program = "/no/VellmoreCamera", .sender = {}, .autostartFolder = scratchFolder()});
    start();
    engine->setVirtualCamera(true);
    EXPECT_EQ(engine->alert(),
        L("Caméra virtuelle introuvable : installe OBS (gratuit) une fois et lance sa caméra virtuelle une "
          "fois pour l'activer."));
    EXPECT_FALSE(engine->isVirtualCameraOn());
    EXPECT_EQ(EngineInternals::snapshot(*engine).virtualCamera, std::nullopt);
}

} // namespace
} // namespace vellmore::test
