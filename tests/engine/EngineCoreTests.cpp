#include "support/EngineFixture.h"

#include "base/AppPaths.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "capture/CameraCapture.h"
#include "engine/RenderLoop.h"
#include "scenes/RunningMedia.h"
#include "support/BusService.h"
#include "support/EngineInternals.h"

namespace vellmore::test {
namespace {

using S = AppSettings;

class EngineCore : public EngineFixture {
protected:
    Uuid sceneOf(const QString& tab, int index = 0) const { return engine->scenesIn(tab).at(index).id; }
};

// The stored form of these settings, with a second scene that cannot be read: all the scenes fall back to the first ones.
QByteArray withAnUnreadableScene(const AppSettings& settings)
{
    Json json = parseJson(encodeSettings(settings).value()).value();
    json["scenes"][1]["id"] = 5;
    return dumpJson(json, JsonLayout::pretty);
}

// How many of 100 camera frames, `gap` apart, drive a render at 30 frames per second.
int drivenRenders(double gap)
{
    FramePacer pacer;
    int driven = 0;
    for (int frame = 0; frame < 100; ++frame) {
        driven += pacer.frameArrived(1000 + frame * gap, 1.0 / 30);
        pacer.rendered();
    }
    return driven;
}

} // namespace

TEST(FramePacer, FollowsOnlyACameraAtTheOutputsPace)
{
    const std::map<double, int> cases{{1.0 / 30, 99}, {0.037, 99}, {0.0375, 0}, {1.0 / 25, 0}, {1.0 / 60, 0}};
    for (const auto& [gap, driven] : cases)
        EXPECT_EQ(drivenRenders(gap), driven) << gap;
}

// A render that hangs holds the picture still; a stopped loop does not.
TEST(RenderLoop, TellsHowLongThePictureStoodStill)
{
    constexpr double hangSeconds = 0.25, pauseSeconds = 0.5;
    std::atomic<int> renders = 0;
    RenderLoop loop([&] {
        if (++renders == 5)
            std::this_thread::sleep_for(std::chrono::duration<double>(hangSeconds));
        return Frame();
    });
    loop.start(60);
    ASSERT_TRUE(waitUntil([&] { return renders > 10; }));
    loop.stop();
    EXPECT_GE(loop.takeStatistics().longestGapMs, 1000 * hangSeconds);

    runFor(pauseSeconds);
    loop.start(60);
    ASSERT_TRUE(waitUntil([&] { return renders > 20; }));
    loop.stop();
    EXPECT_LT(loop.takeStatistics().longestGapMs, 1000 * pauseSeconds);
}

TEST(RunningMedia, ReachesIntoNestedScenesAsDeepAsTheyAreDrawn)
{
    AppSettings settings;
    settings.scenes.assign(4, {});
    for (int level = 3; level >= 0; --level) {
        StudioScene& scene = settings.scenes[level] = {};
        scene.vertical.overlays = {{.file = QString::number(level) + ".mp4"}, {.file = "hidden.mp4", .visible = false}};
        if (level < 3)
            scene.vertical.nested = {{.sceneID = settings.scenes[level + 1].id}};
    }
    settings.scenes[1].vertical.browsers = {{.box = {0, 0, 0.5, 0.5}}};
    settings.scenes[2].vertical.layout = SceneLayout::split;

    const RunningMedia media = runningMedia({settings.scenes[0]}, settings);
    EXPECT_EQ(media.videos, (std::set<QString>{"0.mp4", "1.mp4", "2.mp4"}));
    EXPECT_EQ(media.pages.at(0).second, QSize(540, 960));
    EXPECT_EQ(settings.screenSources({settings.scenes[0]}), std::set{ScreenSource::logic()});
}

TEST_F(EngineCore, StartsWithoutLastRunsPluginsOrADoubledMicrophone)
{
    start([](S& s) {
        s.micSource = s.audioSource = "mic";
        s.track1Plugins = {{.name = "Compresseur", .recipe = "radio"}};
        s.pluginPresets = {{.name = "Piste 1 — dernière chaîne"}};
    });
    EXPECT_FALSE(settings().micSource);
    EXPECT_TRUE(settings().track1Plugins.empty());
    ASSERT_EQ(settings().pluginPresets.size(), 1u);
    EXPECT_EQ(settings().pluginPresets[0].plugins.at(0).name, "Compresseur");
    EXPECT_FALSE(settings().pluginPresets[0].plugins[0].recipe);
}

TEST_F(EngineCore, SavesAfterAQuietMomentAndAtShutdown)
{
    start();
    for (const char* title : {"un", "deux"}) {
        engine->updateSettings([&](S& s) { s.liveTitle = title; });
        clock.advance(0.4);
    }
    EXPECT_EQ(SettingsStore::load().liveTitle, "");
    clock.advance(0.2);
    EXPECT_TRUE(waitUntil([] { return SettingsStore::load().liveTitle == "deux"; }));
    engine->updateSettings([](S& s) { s.liveTitle = "trois"; });
    stop();
    EXPECT_EQ(SettingsStore::load().liveTitle, "trois");
}

TEST_F(EngineCore, ANumberThatIsNotFiniteNeverStopsTheSaves)
{
    start();
    engine->updateSettings([](S& s) {
        s.micGainDB = NAN;
        s.liveTitle = "gardé";
    });
    EXPECT_EQ(settings().micGainDB, 0);
    clock.advance(0.6);
    EXPECT_TRUE(waitUntil([] { return SettingsStore::load().liveTitle == "gardé"; }));
    flushLogs();
    EXPECT_TRUE(readFile(AppPaths::support() + "/settings-debug.log").value_or("").contains("default: micGainDB"));
}

TEST_F(EngineCore, AFailedSaveIsToldOnceTriedAgainAndToldAtQuitBeforeTheEnd)
{
    start();
    const auto saveFails = [](bool fails) {
        QFile::remove(AppPaths::settingsFile());
        QDir(AppPaths::support()).rmdir("settings.json");
        if (fails)
            QDir(AppPaths::support()).mkdir("settings.json");
    };
    const auto change = [&](const char* title) {
        engine->updateSettings([&](S& s) { s.liveTitle = title; });
        clock.advance(0.6);
    };
    saveFails(true);
    change("un");
    ASSERT_TRUE(waitUntil([&] { return engine->banner().has_value(); }));
    EXPECT_TRUE(engine->banner()->startsWith("Réglages non enregistrés (")) << engine->banner()->toStdString();
    engine->setBanner({});
    change("deux");
    saveFails(false);
    change("trois");
    EXPECT_TRUE(waitUntil([] { return SettingsStore::load().liveTitle == "trois"; }));
    settle();
    EXPECT_FALSE(engine->banner());

    saveFails(true);
    change("quatre");
    EXPECT_TRUE(waitUntil([&] { return engine->banner().has_value(); }));
    dialogs.button = ScriptedDialogs::later;
    const auto finished = std::make_shared<bool>(false);
    engine->shutdown([finished] { *finished = true; });
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].message, "Tes réglages n'ont pas pu être enregistrés");
    EXPECT_EQ(dialogs.questions[0].buttons, QStringList{"Quitter"});
    EXPECT_FALSE(waitUntil([&] { return *finished; }, 1));
    dialogs.unanswered(0);
    EXPECT_TRUE(waitUntil([&] { return *finished; }));
    engine.reset();
}

TEST_F(EngineCore, TellsOnceWhereSettingsReadOnlyInPartWereKept)
{
    BusService fileManager("org.freedesktop.FileManager1");
    AppSettings mine = quietSettings();
    mine.liveTitle = "mon live";
    startOnFile(clock, withAnUnreadableScene(mine));
    EXPECT_EQ(settings().liveTitle, "mon live");
    ASSERT_EQ(dialogs.questions.size(), 1u);
    const Dialogs::Question question = dialogs.questions[0];
    EXPECT_EQ(question.message, "Une partie de tes réglages était illisible");
    EXPECT_EQ(question.buttons, (QStringList{"Ouvrir le dossier", "OK"}));
    const QFileInfoList copies = QDir(AppPaths::support()).entryInfoList({"settings.json.illisible-*.bak"});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(question.informativeText.contains("« " + copies[0].fileName() + " »")) << question.informativeText;
    EXPECT_EQ(fileManager.take("ShowItems").arguments()[0].toStringList(),
        QStringList{QUrl::fromLocalFile(copies[0].filePath()).toEncoded()});

    stop();
    dialogs.questions.clear();
    startOnFile(clock, readFile(AppPaths::settingsFile()).value());
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(settings().liveTitle, "mon live");
}

TEST_F(EngineCore, RestoringACopyReadOnlyInPartAsksFirst)
{
    start();
    const std::vector<StudioScene> scenes = settings().scenes;
    AppSettings yesterday = quietSettings();
    yesterday.liveTitle = "hier";
    const QString copy = SettingsStore::historyFolder() + "/réglages 2024-03-01.json";
    writeFileAtomically(copy, withAnUnreadableScene(yesterday));

    dialogs.button = 1;
    engine->restoreSettings(copy);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].message, "Cette sauvegarde est en partie illisible");
    EXPECT_EQ(dialogs.questions[0].buttons, (QStringList{"Restaurer quand même", "Annuler"}));
    EXPECT_EQ(settings().scenes, scenes);
    EXPECT_EQ(settings().liveTitle, "");

    dialogs.button = 0;
    engine->restoreSettings(copy);
    EXPECT_EQ(settings().liveTitle, "hier");
    EXPECT_NE(settings().scenes, scenes);

    writeFileAtomically(copy, encodeSettings(yesterday).value());
    engine->restoreSettings(copy);
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(settings().scenes, yesterday.scenes);
}

TEST_F(EngineCore, NeverCarriesTheVoiceTwice)
{
    start([](S& s) { s.micSource = "mic"; });
    const auto setSource = [&](const char* source) { engine->updateSettings([&](S& s) { s.audioSource = source; }); };
    setSource("app:org.mozilla.firefox");
    EXPECT_FALSE(settings().micSource);
    setSource("logic");
    EXPECT_EQ(settings().micSource, "mic");

    setSource("app:org.mozilla.firefox");
    ASSERT_EQ(engine->bannerAction()->title, "Garder le micro");
    engine->bannerAction()->run();
    EXPECT_EQ(settings().micSource, "mic");

    setSource("mic");
    EXPECT_FALSE(settings().micSource);
    EXPECT_TRUE(engine->banner()->startsWith("Ce micro est déjà la piste principale"));
    EXPECT_FALSE(engine->bannerAction());
    clock.advance(8.1);
    EXPECT_FALSE(engine->banner());
}

TEST_F(EngineCore, EachTabBringsBackItsSoundAndCameras)
{
    start([](S& s) { s.cameraID = "webcam"; });
    engine->selectScene(sceneOf(TabID::music));
    engine->updateSettings([](S& s) { std::tie(s.audioSource, s.micSource, s.audioOffsetMs) = std::tuple("music", "mic", 40); });

    engine->selectScene(sceneOf(TabID::game));
    EXPECT_EQ(settings().cameraID, CameraCapture::anyCaptureCard);
    EXPECT_EQ(settings().camera2ID, "webcam");
    engine->updateSettings([](S& s) {
        std::tie(s.audioSource, s.micSource, s.audioOffsetMs) = std::tuple("card", std::nullopt, -80);
        std::tie(s.cameraID, s.camera2ID) = std::tuple("other", std::nullopt);
    });
    EXPECT_EQ(settings().camera2ID, "other") << "a webcam cannot be the game";

    const auto inUse = [&] {
        return std::tuple(settings().audioSource, settings().micSource, settings().audioOffsetMs, settings().cameraID);
    };
    engine->selectScene(sceneOf(TabID::music));
    EXPECT_EQ(inUse(), std::tuple("music", "mic", 40, "webcam"));
    engine->selectScene(sceneOf(TabID::game));
    EXPECT_EQ(inUse(), std::tuple("card", std::nullopt, -80, CameraCapture::anyCaptureCard));
}

TEST_F(EngineCore, StudioModePreparesASceneOffAir)
{
    start();
    engine->perform(StudioAction::scene1);
    engine->setStudioMode(true);
    engine->perform(StudioAction::scene2);
    engine->perform(StudioAction::scene9); // the tab has fewer
    const QString tab = engine->liveScene().group;
    EXPECT_EQ(engine->liveScene().id, sceneOf(tab, 0));
    EXPECT_EQ(engine->editingScene().id, sceneOf(tab, 1));
    EXPECT_TRUE(waitUntil([&] { return engine->previewLayer.frame() != engine->programLayer.frame(); }));

    engine->transitionToEditedScene();
    EXPECT_EQ(engine->liveScene().id, sceneOf(tab, 1));
    EXPECT_TRUE(waitUntil([&] { return engine->previewLayer.frame() == engine->programLayer.frame(); }));

    engine->updateSettings([](S& s) { s.previewFormat = CanvasFormat::vertical; });
    EXPECT_TRUE(waitUntil([&] { return engine->programLayer.frame()->size() == QSize(1080, 1920); }));
}

// A hot key or a remote reaches what the window's own buttons reach: the sound and picture threads, the floating windows.
TEST_F(EngineCore, ActionsFromOutsideTheWindowDoWhatItsButtonsDo)
{
    start([](S& s) { std::tie(s.match.homeScore, s.match.awayScore) = std::pair(3, 2); });
    const auto snapshot = [&] { return EngineInternals::snapshot(*engine); };
    for (const bool muted : {true, false}) {
        engine->perform(StudioAction::muteLive);
        EXPECT_EQ(engine->audioMuted(), muted);
        EXPECT_EQ(snapshot().muted, muted);
    }
    for (const bool open : {true, false}) {
        engine->perform(StudioAction::fullscreen);
        EXPECT_EQ(engine->isFullscreen(), open);
        EXPECT_EQ(snapshot().fullscreen, open);
    }

    engine->perform(StudioAction::remote);
    EXPECT_TRUE(settings().floatingRemote);
    EXPECT_TRUE(engine->showsFloatingRemote());
    engine->perform(StudioAction::scoreReset);
    EXPECT_EQ(std::pair(settings().match.homeScore, settings().match.awayScore), std::pair(0, 0));

    engine->perform(StudioAction::toggleLive); // no platform is switched on; the refusal comes once the keys are read
    EXPECT_TRUE(waitUntil([&] { return engine->banner() == "Active au moins une plateforme en bas de la fenêtre."; }));
    EXPECT_FALSE(engine->isLive());
}

TEST_F(EngineCore, SavesTheRecordingBeforeTheBatteryOrTheDiskRunsOut)
{
    start();
    engine->startRecording();
    machineReports({.batteryPercent = 15});
    EXPECT_TRUE(engine->banner()->startsWith("Batterie à 15 % : branche l'ordinateur"));
    EXPECT_TRUE(engine->isRecording());
    machineReports({.batteryPercent = 5});
    EXPECT_FALSE(engine->isRecording());

    engine->startRecording();
    machineReports({.memoryPressure = desktop::MemoryPressure::critical, .freeDiskBytes = 10'000'000'000});
    EXPECT_TRUE(engine->banner()->contains("n'a presque plus de mémoire"));
    engine->restoreSettings(AppPaths::settingsFile());
    EXPECT_EQ(engine->alert(), "Arrête le live et l'enregistrement avant de restaurer des réglages.");
    machineReports({.freeDiskBytes = 9'999'999'999});
    EXPECT_FALSE(engine->isRecording());
}

// A clock that races ahead of the real render thread is, to the engine, a machine that cannot keep up.
TEST_F(EngineCore, FallsBackTo30WhileTheMachineStruggles)
{
    start([](S& s) { s.fps = 60; });
    clock.advance(16);
    EXPECT_EQ(engine->outputFPS(), 30);
    EXPECT_EQ(settings().fps, 60);
    EXPECT_EQ(engine->health().at(0).id, "Rendu");
    EXPECT_EQ(engine->healthLevel(), HealthItem::Level::bad);
    flushLogs();
    EXPECT_TRUE(readFile(AppPaths::support() + "/video-debug.log")->contains(" | rendu "));

    const auto action = engine->bannerAction();
    ASSERT_EQ(action->title, "Remettre 60 i/s");
    action->run();
    EXPECT_EQ(EngineInternals::snapshot(*engine).fps, 60);
}

} // namespace vellmore::test
