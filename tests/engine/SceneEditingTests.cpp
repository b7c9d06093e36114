// Editing scenes through the engine: what goes on air, what is written when, and what happens to the user's files.
#include "base/AppPaths.h"
#include "base/Files.h"
#include "compositor/Compositor.h"
#include "scenes/FormatEdits.h"
#include "scenes/ScenePack.h"
#include "support/EngineFixture.h"
#include "support/EngineInternals.h"
#include "support/FileLease.h"

#include <QImage>
#include <QStandardPaths>

#include <semaphore>

namespace vellmore::test {
namespace {

class SceneEditing : public EngineFixture {
protected:
    void SetUp() override
    {
        start([](AppSettings& record) {
            record.activeSceneID = record.scenes[2].id;
            record.sceneTabs[2].audioSource = logicAudioSource;
            record.sceneTabs[2].audioOffsetMs = 80;
        });
    }

    Uuid sceneID(int index) const { return settings().scenes[index].id; }

    QString file(const QString& name, const QByteArray& bytes = "junk")
    {
        writeFileAtomically(folder + '/' + name, bytes);
        return folder + '/' + name;
    }

    QString picture(const QColor& color)
    {
        QImage image(80, 40, QImage::Format_RGB32);
        image.fill(color);
        const QString path = folder + "/picture.PNG";
        image.save(path, "png");
        return path;
    }

    QString video(const QString& seconds)
    {
        const QString path = folder + "/clip.mov";
        run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=red:s=64x36:r=20:d=" + seconds, "-c:v", "qtrle", path});
        return path;
    }

    // Media go to the trash on the file queue, once it has read what the daily copies name.
    void finishFileWork() { EngineInternals::fileQueue(*engine).sync(); }

    // A new scene in the music tab, on air, whose picture only it names.
    StudioScene addImageScene(const QColor& color)
    {
        dialogs.files = {picture(color)};
        engine->addScene(StudioScene::Template::image, TabID::music);
        EXPECT_TRUE(waitUntil([&] { return !engine->liveScene().vertical.overlays.empty() && onAirAt(0.5, 0.5) == color; }));
        return engine->liveScene();
    }

    static bool isStored(const OverlayItem& item) { return QFile::exists(safeFile(AppPaths::overlays(), item.file)); }
    static bool isTrashed(const OverlayItem& item)
    {
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
        return QFile::exists(safeFile(trash, item.file));
    }

    // The colour at a point of the landscape program.
    QColor onAirAt(double x, double y)
    {
        const Frame frame = engine->programLayer.frame();
        if (!frame)
            return {};
        return QImage(frame->data(), frame->width(), frame->height(), frame->stride(), QImage::Format_RGB32)
            .pixelColor(qRound(x * frame->width()), qRound(y * frame->height()));
    }

    // Waits for the alert, and dismisses it.
    QString nextAlert()
    {
        EXPECT_TRUE(waitUntil([&] { return engine->alert().has_value(); }));
        const QString text = engine->alert().value_or("");
        engine->alert = std::nullopt;
        return text;
    }

    const QString folder = scratchFolder();
};

TEST_F(SceneEditing, DeletingTheSceneOrTabOnAirPutsAnotherOnAir)
{
    engine->deleteScene(sceneID(2));
    EXPECT_EQ(engine->liveScene().name, "Je chante");
    EXPECT_EQ(engine->editingSceneID(), sceneID(1));

    engine->deleteTab(TabID::game);
    engine->deleteTab(TabID::music);
    EXPECT_EQ(settings().activeSceneID, sceneID(0));
    EXPECT_EQ(engine->editingScene().group, "montage");
    EXPECT_EQ(settings().audioOffsetMs, 80); // the new tab's own
    engine->deleteTab(TabID::editing);
    EXPECT_EQ(settings().scenes.size(), 4u);
}

TEST_F(SceneEditing, InStudioModeNewAndDeletedScenesStayOffAir)
{
    const Uuid onAir = sceneID(2);
    engine->setStudioMode(true);
    engine->duplicateScene(sceneID(0));
    EXPECT_EQ(engine->editingScene().name, "Intro (copie)");
    engine->deleteScene(engine->editingSceneID());
    EXPECT_EQ(engine->editingSceneID(), sceneID(0));

    engine->saveSceneTemplate(sceneID(0), " Carte ");
    EXPECT_EQ(engine->banner(), "Modèle « Carte » enregistré : « + » → Mes modèles.");
    engine->addScene(settings().sceneTemplates.at(0), TabID::game);
    EXPECT_EQ(engine->editingScene().name, "Carte");
    engine->deleteTab(TabID::game);
    EXPECT_EQ(engine->editingSceneID(), onAir);
    EXPECT_EQ(engine->liveScene().id, onAir);
}

TEST_F(SceneEditing, ADragShowsAtOnceAndIsWrittenAtItsEndBesideOtherChanges)
{
    const Uuid id = sceneID(2);
    engine->beginDrag();
    engine->editFormat([](SceneFormat& content) { content.cameraBox = {0.5, 0, 0.5, 1}; });
    EXPECT_TRUE(waitUntil([&] { return onAirAt(0.1, 0.5) != onAirAt(0.9, 0.5); }));
    EXPECT_EQ(settings().scene(id)->horizontal.cameraBox, FrameBox::full());
    EXPECT_TRUE(EngineInternals::compositor(*engine).textAnimationsPaused);

    engine->beginDrag();
    engine->renameScene(id, "Renamed meanwhile");
    engine->editFormat([](SceneFormat& content) { content.captionY = 0.1; });
    engine->addAlbumTab();
    engine->endDrag();
    EXPECT_FALSE(engine->draftScenes() || EngineInternals::compositor(*engine).textAnimationsPaused);
    EXPECT_EQ(settings().scene(id)->horizontal.cameraBox.x, 0.5);
    EXPECT_EQ(settings().scene(id)->horizontal.captionY, 0.1);
    EXPECT_EQ(settings().scene(id)->name, "Renamed meanwhile");
    EXPECT_EQ(settings().scenes.back().name, "Album");
}

TEST_F(SceneEditing, LayoutsFollowTheMeasuredScreenAndTheSecondCamera)
{
    const ScreenSource square = ScreenSource::window("app", "");
    engine->screenAspects = std::map<ScreenSource, double>{{square, 1}};
    engine->setScreenSource(square);
    EXPECT_EQ(engine->editedFormat().layout, SceneLayout::pip);
    EXPECT_DOUBLE_EQ(engine->editedFormat().screenBox.width, 0.5625);
    EXPECT_EQ(engine->editingScene().vertical.layout, SceneLayout::camera);

    engine->setCamera2("webcam");
    engine->selectLayout(SceneLayout::split);
    engine->swapSplit();
    EXPECT_FALSE(engine->editedFormat().showCamera);
    EXPECT_EQ(engine->editedFormat().camera2Box, (FrameBox{0, 0, 0.5, 1}));

    engine->selectScene(sceneID(5));
    const SceneFormat game = engine->editedFormat();
    engine->editFormat([](SceneFormat& content) {
        content.showCamera3 = true;
        content.camera2Box = {};
    });
    engine->resetFraming();
    EXPECT_TRUE(engine->editedFormat() == game);
}

TEST_F(SceneEditing, ElementsAreAddedSelectedAndRemoved)
{
    engine->addAnimatedTitle();
    TextItem title = engine->editedFormat().texts.at(0);
    EXPECT_EQ(engine->selection(), EditorSelection::text(title.id));
    title.text = "Bonsoir";
    engine->editFormat([&](SceneFormat& content) { FormatEdits::replace(content.texts, title); });
    EXPECT_EQ(engine->editedFormat().texts, std::vector{title});

    engine->addNestedScene(sceneID(0));
    engine->addNestedScene(sceneID(3));
    engine->removeNestedScene(engine->editedFormat().nested.at(0).id);
    EXPECT_TRUE(engine->selection());
    engine->removeNestedScene(engine->editedFormat().nested.at(0).id);
    EXPECT_FALSE(engine->selection());

    engine->addCaptions();
    EXPECT_TRUE(settings().captions.track1 && !settings().captions.track2);
    engine->changeScore(true, -1);
    engine->perform(StudioAction::scoreAway);
    EXPECT_EQ(settings().match, MatchSettings{.awayScore = 1});
}

TEST_F(SceneEditing, MediaLandsInTheSceneItWasChosenForAndGoesWithItsLastUse)
{
    const Uuid id = sceneID(2);
    const auto overlays = [&] { return settings().scene(id)->horizontal.overlays; };
    const auto storedFiles = [] { return QDir(AppPaths::overlays()).entryList(QDir::Files).size(); };
    const auto before = storedFiles();
    dialogs.files = {picture(Qt::green), file("broken.png"), file("broken.mp4"), video("1")};
    engine->importMedia(false);
    engine->selectScene(sceneID(0));
    ASSERT_TRUE(waitUntil([&] { return !overlays().empty(); }));
    EXPECT_EQ(dialogs.fileRequests.back().message, "Images ou vidéos pour « Discussion » en horizontal (16:9)");
    ASSERT_EQ(overlays().size(), 2u);
    EXPECT_EQ(storedFiles(), before + 2);
    EXPECT_EQ(overlays()[1].width, 1);
    const OverlayItem image = overlays()[0];
    EXPECT_TRUE(image.file.endsWith(".png"));
    EXPECT_EQ(image.aspect, 0.5);

    engine->selectScene(id);
    engine->saveSceneTemplate(id, "Kept");
    engine->removeOverlay(image.id);
    finishFileWork();
    EXPECT_TRUE(isStored(image));
    engine->deleteSceneTemplate(settings().sceneTemplates.at(0).id);
    finishFileWork();
    EXPECT_FALSE(isStored(image));
    EXPECT_TRUE(isStored(overlays().at(0)));
}

TEST_F(SceneEditing, AnImageSceneShowsItsPictureAndThePresetBringsItBack)
{
    engine->addScene(StudioScene::Template::image, TabID::music);
    EXPECT_EQ(settings().scenes.size(), 12u); // cancelled

    const StudioScene saved = addImageScene(Qt::green);
    engine->saveScenePreset();
    EXPECT_TRUE(engine->hasScenePreset());
    engine->deleteScene(saved.id);
    finishFileWork();
    EXPECT_TRUE(isStored(saved.horizontal.overlays.at(0))); // the preset names it
    const StudioScene later = addImageScene(Qt::blue);

    engine->restoreScenePreset();
    finishFileWork();
    EXPECT_EQ(settings().activeSceneID, sceneID(0));
    EXPECT_EQ(engine->editingSceneID(), sceneID(0));
    EXPECT_FALSE(isStored(later.vertical.overlays.at(0)));
    EXPECT_TRUE(isTrashed(later.vertical.overlays.at(0)));
    ASSERT_TRUE(isStored(saved.horizontal.overlays.at(0)));
    engine->selectScene(saved.id);
    EXPECT_TRUE(waitUntil([&] { return onAirAt(0.5, 0.5) == Qt::green; }));

    QFile::remove(AppPaths::support() + "/scenes-preset.json");
    engine->restoreScenePreset();
    EXPECT_EQ(nextAlert(), "Aucune scène d'origine enregistrée.");
}

TEST_F(SceneEditing, GoingBackToYesterdaysCopyBringsBackItsPicturesAndVideos)
{
    dialogs.files = {picture(Qt::green)};
    engine->addScene(StudioScene::Template::image, TabID::music);
    ASSERT_TRUE(waitUntil([&] { return engine->liveScene().vertical.overlays.size() == 1; }));
    const Uuid pictured = engine->liveScene().id;
    dialogs.files = {video("1")};
    engine->importMedia(true); // below the picture
    ASSERT_TRUE(waitUntil([&] { return settings().scene(pictured)->horizontal.overlays.size() == 2; }));
    const StudioScene yesterdays = *settings().scene(pictured);
    stop();
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const QString copy = SettingsStore::historyFolder() + "/réglages " + yesterday.toString(Qt::ISODate) + ".json";
    ASSERT_TRUE(QFile::copy(AppPaths::settingsFile(), copy));

    startOnFile(clock, readFile(AppPaths::settingsFile()).value());
    dialogs.files = {picture(Qt::blue)};
    engine->importMedia(false);
    ASSERT_TRUE(waitUntil([&] { return settings().scene(pictured)->horizontal.overlays.size() == 3; }));
    const OverlayItem todays = settings().scene(pictured)->horizontal.overlays.back();
    engine->deleteScene(pictured);
    finishFileWork();
    EXPECT_FALSE(isStored(todays));
    EXPECT_TRUE(isTrashed(todays));

    engine->restoreSettings(copy);
    ASSERT_TRUE(settings().scene(pictured));
    EXPECT_EQ(*settings().scene(pictured), yesterdays);
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        for (const OverlayItem& item : yesterdays[format].overlays)
            EXPECT_TRUE(isStored(item)) << item.file.toStdString();
    }
    engine->selectScene(pictured);
    EXPECT_TRUE(waitUntil([&] { return onAirAt(0.5, 0.1) == Qt::green; }));
}

TEST_F(SceneEditing, MediaThatOnlyAnOutdatedDailyCopyNamedGoesToTheTrashWithIt)
{
    stop();
    const auto naming = [](const QStringList& files) {
        AppSettings settings = quietSettings();
        settings.sceneTemplates.emplace_back();
        for (const QString& file : files) {
            settings.sceneTemplates[0].vertical.overlays.push_back({.file = file});
            writeFileAtomically(safeFile(AppPaths::overlays(), file), "picture");
        }
        return encodeSettings(settings).value();
    };
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-30);
    for (int day = 0; day < 21; ++day) {
        const QString copy =
            SettingsStore::historyFolder() + "/réglages " + QDate(2024, 3, 1).addDays(day).toString(Qt::ISODate) + ".json";
        writeFileAtomically(copy, day == 0 ? naming({"ancien.png", "gardé.png"}) : naming({"gardé.png"}));
        QFile file(copy);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(longAgo.addDays(day), QFileDevice::FileModificationTime);
    }

    startOnFile(clock, encodeSettings(quietSettings()).value());
    EXPECT_TRUE(waitUntil([&] { return isTrashed({.file = "ancien.png"}); }));
    EXPECT_TRUE(isStored({.file = "gardé.png"}));
    EXPECT_EQ(SettingsStore::history().size(), 21u);
}

TEST_F(SceneEditing, DeletingNeverWaitsForTheDailyCopiesToBeRead)
{
    const OverlayItem picture = addImageScene(Qt::green).vertical.overlays.at(0);
    const QString copy = SettingsStore::historyFolder() + "/réglages 2024-03-01.json";
    writeFileAtomically(copy, encodeSettings(quietSettings()).value());
    FileLease slowDisk(copy);
    ASSERT_TRUE(slowDisk.isHeld());

    engine->deleteScene(engine->liveScene().id);
    EXPECT_FALSE(slowDisk.gaveUpByItself());
    EXPECT_TRUE(isStored(picture));
    slowDisk.giveUp();
    EXPECT_TRUE(waitUntil([&] { return isTrashed(picture); }));
}

TEST_F(SceneEditing, MediaNamedAgainBeforeTheirTurnInTheQueueStay)
{
    // A pack of one's own scenes, imported while the deletion of one of them waits behind other work.
    const StudioScene pictured = addImageScene(Qt::green);
    const OverlayItem picture = pictured.vertical.overlays.at(0);
    const QString pack = folder + "/mes scènes.vellmore";
    ASSERT_FALSE(ScenePack::write(settings(), pack));
    dialogs.files = {pack};
    engine->importScenePack();
    std::binary_semaphore busy(0);
    EngineInternals::fileQueue(*engine).post([&] { busy.acquire(); });
    engine->deleteScene(pictured.id);
    ASSERT_TRUE(waitUntil([&] { return settings().scene(pictured.id) != nullptr; }));
    busy.release();
    finishFileWork();
    EXPECT_TRUE(isStored(picture));

    // A restore in the middle of a drag, which the drag's end undoes for the scene that it moved.
    const Uuid id = sceneID(0);
    engine->selectScene(id);
    engine->saveScenePreset();
    const auto shown = [&] { return settings().scene(id)->horizontal.overlays; };
    const std::size_t before = shown().size();
    dialogs.files = {this->picture(Qt::blue)};
    engine->importMedia(false);
    ASSERT_TRUE(waitUntil([&] { return shown().size() == before + 1; }));
    const OverlayItem background = shown().back();
    engine->beginDrag();
    engine->editFormat([](SceneFormat& content) { content.overlays.back().x += 0.1; });
    engine->restoreScenePreset();
    engine->endDrag();
    finishFileWork();
    EXPECT_EQ(shown().back().file, background.file);
    EXPECT_TRUE(isStored(background));
}

TEST_F(SceneEditing, AChosenStingerBecomesTheTransitionAndCutsAtItsMiddle)
{
    dialogs.files = {folder + "/absent.mov"};
    engine->chooseStinger();
    EXPECT_TRUE(nextAlert().startsWith("Impossible d'utiliser cette vidéo : "));
    EXPECT_EQ(settings().transition, TransitionStyle::cut);

    dialogs.files = {video("2.5")};
    engine->chooseStinger();
    ASSERT_TRUE(waitUntil([&] { return engine->stingerDuration() > 0; }));
    EXPECT_NEAR(engine->stingerDuration(), 2.5, 0.01);
    EXPECT_EQ(settings().stingerCut, 1.3);
    engine->updateSettings([](AppSettings& record) { record.transition = TransitionStyle::wipe; });
    EXPECT_TRUE(waitUntil([&] { return engine->stingerDuration() == 0; }));
}

TEST_F(SceneEditing, OnlyRealColourTablesAreImported)
{
    dialogs.files = {file("junk.cube")};
    engine->importLUT(0);
    EXPECT_EQ(nextAlert(), "Impossible de lire ce fichier LUT.");

    dialogs.files << file("Chaud v1.2.cube", "LUT_3D_SIZE 2\n" + QByteArray("1 0.5 0\n").repeated(8));
    engine->importLUT(0);
    ASSERT_TRUE(waitUntil([&] { return engine->faceLUT().has_value(); }));
    const LUTEntry entry = *engine->faceLUT();
    EXPECT_EQ(entry.name, "Chaud v1.2");
    EXPECT_EQ(settings().luts, std::vector{entry});

    engine->applyLUT(entry, 2);
    engine->applyLUT(LUTEntry::builtins().at(0));
    engine->removeLUT(entry);
    EXPECT_EQ(engine->faceLUT(), LUTEntry::builtins()[0]);
    EXPECT_EQ(settings().camera3Look, CameraLook());
    EXPECT_FALSE(QFile::exists(safeFile(AppPaths::luts(), entry.file)));
}

TEST_F(SceneEditing, APackReplacesTheScenesOnceConfirmed)
{
    const QString pack = folder + "/Soirée.vellmore";
    dialogs.files = {folder + "/no folder/pack.vellmore"};
    engine->exportScenePack();
    EXPECT_TRUE(nextAlert().startsWith("Export impossible : "));

    AppSettings theirs = quietSettings();
    theirs.scenes[1].name = "From the pack";
    ScenePack::write(theirs, pack);
    engine->updateSettings([](AppSettings& record) { record.kickClientID = "mine"; });

    dialogs.files = {file("junk.zip")};
    engine->importScenePack();
    EXPECT_EQ(nextAlert(), "Import impossible : le fichier est abîmé ou n'est pas un pack");

    dialogs.files = {pack};
    engine->importScenePack();
    engine->isRecording = true; // started while the pack was being unpacked
    EXPECT_EQ(nextAlert(), "Arrête le live et l'enregistrement avant d'importer des scènes.");
    engine->isRecording = false;
    EXPECT_EQ(engine->liveScene().name, "Discussion");

    engine->importScenePack();
    EXPECT_EQ(dialogs.questions.back().message, "Remplacer tes scènes par celles de « Soirée » ?");
    EXPECT_TRUE(waitUntil([&] { return engine->editingScene().name == "From the pack"; }));
    EXPECT_EQ(settings().kickClientID, "mine");
}

} // namespace
} // namespace vellmore::test
