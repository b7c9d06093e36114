// What scenes keep on disk: shared media, the preset and packs.
#include "base/AppPaths.h"
#include "model/SettingsStore.h"
#include "platform/archive/Zip.h"
#include "scenes/MediaFiles.h"
#include "scenes/PackSettings.h"
#include "scenes/ScenePack.h"
#include "scenes/ScenePreset.h"
#include "support/Support.h"

#include <QDirIterator>
#include <QStandardPaths>

namespace vellmore {
namespace {

class SceneFiles : public testing::Test {
protected:
    void SetUp() override
    {
        QDir(AppPaths::support()).removeRecursively();
        QDir().mkpath(AppPaths::overlays());
        QDir().mkpath(AppPaths::luts());
    }

    static QString overlay(const QString& name) { return AppPaths::overlays() + '/' + name; }

    // Puts a file, whose content is its name, on a scene.
    static void show(const QString& name, StudioScene& scene)
    {
        writeFileAtomically(overlay(name), name.toUtf8());
        scene.vertical.overlays.push_back({.file = name});
    }

    static QStringList contents(const QString& folder)
    {
        QStringList paths;
        for (QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             entries.hasNext();)
            paths << QDir(folder).relativeFilePath(entries.next());
        paths.sort();
        return paths;
    }

    // Runs the zip command in a scratch folder that `prepare` has filled.
    void zipWithCommand(const QString& prepare)
    {
        QFile::remove(pack);
        test::run("sh", {"-c", "cd \"$0\" && " + prepare + " && zip -qry \"$1\" .", test::scratchFolder(), pack});
    }

    AppSettings settings;
    const QString pack = test::scratchFolder() + "/pack.vellmore";
    const QString presetMedia = AppPaths::support() + "/Preset media";
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
};

TEST_F(SceneFiles, AFileGoesToTheTrashOnceNoSceneTemplateDailyCopyOrPresetNamesIt)
{
    StudioScene gone;
    settings.sceneTemplates.emplace_back();
    show("scene.png", settings.scenes[4]);
    show("template.png", settings.sceneTemplates[0]);
    show("unused.png", gone);
    AppSettings yesterday = settings;
    show("yesterday.png", yesterday.sceneTemplates[0]);
    SettingsStore::save(yesterday);
    SettingsStore::snapshotDaily(QDate(2024, 3, 1));
    SceneSet preset{settings.sceneTabs, settings.scenes};
    show("preset.png", preset.scenes[1]);
    ASSERT_TRUE(ScenePreset::save(preset));
    SettingsStore::save(settings);

    MediaFiles::InUse inUse;
    inUse.tell(MediaFiles::namedBy(settings));
    MediaFiles::deleteUnused(
        {"scene.png", "template.png", "yesterday.png", "preset.png", "unused.png", "../settings.json"}, inUse);
    EXPECT_EQ(contents(AppPaths::overlays()), (QStringList{"preset.png", "scene.png", "template.png", "yesterday.png"}));
    EXPECT_TRUE(QFile::exists(AppPaths::settingsFile()));
    EXPECT_EQ(readFile(trash + "/files/unused.png"), "unused.png");
    EXPECT_TRUE(QFile::exists(trash + "/info/unused.png.trashinfo"));
}

TEST_F(SceneFiles, ThePresetBringsBackItsScenesAndTheirMedia)
{
    EXPECT_FALSE(ScenePreset::exists() || ScenePreset::recall());
    show("first.png", settings.scenes[0]);
    ASSERT_TRUE(ScenePreset::save({settings.sceneTabs, settings.scenes}));
    settings.scenes[0].vertical.overlays = {{.file = "lost.png"}};
    show("second.png", settings.scenes[0]);
    const SceneSet set{settings.sceneTabs, settings.scenes};
    ASSERT_TRUE(ScenePreset::save(set));
    EXPECT_EQ(contents(presetMedia), QStringList{"second.png"});

    QFile::remove(overlay("second.png"));
    ASSERT_TRUE(ScenePreset::save(set)); // must not drop the only copy left
    EXPECT_EQ(ScenePreset::recall(), set);
    EXPECT_EQ(readFile(overlay("second.png")), "second.png");

    ASSERT_TRUE(ScenePreset::save({settings.sceneTabs, {}}));
    EXPECT_FALSE(ScenePreset::recall());
}

TEST_F(SceneFiles, AFailedSaveKeepsThePreviousPreset)
{
    show("kept.png", settings.scenes[0]);
    const SceneSet previous{settings.sceneTabs, settings.scenes};
    ASSERT_TRUE(ScenePreset::save(previous));
    QDir().mkdir(overlay("uncopyable"));
    const QStringList before = contents(AppPaths::support());

    settings.scenes[0].vertical.overlays = {{.file = "uncopyable"}};
    EXPECT_FALSE(ScenePreset::save({settings.sceneTabs, settings.scenes}));
    EXPECT_EQ(contents(AppPaths::support()), before);
    EXPECT_EQ(ScenePreset::recall(), previous);

    const QString file = AppPaths::support() + "/scenes-preset.json";
    QFile::remove(file);
    QDir().mkdir(file);
    EXPECT_FALSE(ScenePreset::save({settings.sceneTabs, StudioScene::talkSet()}));
    EXPECT_EQ(contents(presetMedia), QStringList{"kept.png"});
}

void fillWithSecrets(AppSettings& settings)
{
    settings.twitchClientID = settings.twitchChannel = settings.kickChannel = settings.kickChatroomID = settings.kickClientID =
        "SECRET";
    settings.youtubeAPIKey = settings.youtubeChannelID = settings.youtubeVideoID = settings.youtubeClientID = "SECRET";
    settings.remoteToken = settings.updateFeedURL = settings.destinations[5].server = "SECRET";
    settings.phoneRemote = true;
    settings.albumTracks = {{.path = "SECRET"}};
    settings.scenes[0].vertical.browsers = {{.url = "SECRET of the scene"}};
    settings.sceneTemplates = {settings.scenes[0]};
    settings.sceneTemplates[0].vertical.browsers[0].url = "SECRET of the template";
}

TEST_F(SceneFiles, APackCarriesScenesAndMediaButNoSecretToAnotherHome)
{
    // The author is a second process, which has a home of its own and inherits where to put the pack.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString shared = qEnvironmentVariable("SHARED_PACK", pack);
    qputenv("SHARED_PACK", shared.toLocal8Bit());
    const auto exportAsAuthor = [&] {
        fillWithSecrets(settings);
        settings.scenes[0].name = "From the author";
        show("new.png", settings.scenes[0]);
        show("taken.png", settings.scenes[0]);
        writeFileAtomically(AppPaths::luts() + "/warm.cube", "table");
        _exit(ScenePack::write(settings, shared) ? 1 : 0);
    };
    ASSERT_EXIT(exportAsAuthor(), testing::ExitedWithCode(0), "");
    qunsetenv("SHARED_PACK");
    EXPECT_FALSE(test::run("unzip", {"-p", shared}).contains("SECRET"));

    EXPECT_TRUE(contents(AppPaths::overlays()).empty());
    writeFileAtomically(overlay("taken.png"), "mine");
    const ScenePack::Unpacked unpacked = ScenePack::unpack(shared);
    ASSERT_EQ(ScenePack::install(unpacked, settings), std::nullopt);
    EXPECT_EQ(unpacked.settings->scenes[0].name, "From the author");
    EXPECT_EQ(readFile(overlay("new.png")), "new.png");
    EXPECT_EQ(readFile(overlay("taken.png")), "mine");
    EXPECT_EQ(readFile(AppPaths::luts() + "/warm.cube"), "table");
    EXPECT_EQ(SettingsStore::load(AppPaths::settingsFile() + ".avant-import.bak")->scenes, settings.scenes);
}

TEST_F(SceneFiles, AFolderZippedByHandIsAPack)
{
    zipWithCommand(
        "mkdir -p p/Overlays/sub && echo '{\"fps\":60}' >p/settings.json && touch p/Overlays/e\u0301.png p/Overlays/sub/b p/c");
    const ScenePack::Unpacked unpacked = ScenePack::unpack(pack);
    ASSERT_EQ(unpacked.failure, std::nullopt);
    EXPECT_EQ(unpacked.settings.value().fps, 60);
    ScenePack::install(unpacked, settings);
    EXPECT_EQ(contents(AppPaths::overlays()), QStringList{"é.png"});
}

TEST_F(SceneFiles, ABadPackIsRefusedAndLeavesNothing)
{
    const QStringList before = contents(AppPaths::support());
    const auto outcome = [&] {
        const auto [failure, decoded, media] = ScenePack::unpack(pack);
        return failure.value_or(decoded ? "accepted" : "no pack");
    };
    const auto outcomeWith = [&](std::vector<ZipItem> items) {
        items.push_back({.name = "settings.json", .bytes = "{}"});
        writeZip(pack, items);
        return outcome();
    };
    const QString dangerous = "ce pack contient des fichiers dangereux, il est refusé";
    const QString damaged = "le fichier est abîmé ou n'est pas un pack";

    EXPECT_EQ(outcomeWith({{"Overlays/../../evil"}}), dangerous);
    EXPECT_EQ(outcomeWith({{"/tmp/evil"}}), dangerous);
    zipWithCommand("echo {} >settings.json && ln -s /etc Overlays");
    EXPECT_EQ(outcome(), dangerous);

    std::vector<ZipItem> many;
    while (many.size() < 4998)
        many.push_back({.name = QString::number(many.size()), .compress = false});
    EXPECT_EQ(outcomeWith(many), "accepted");
    many.push_back({"one more"});
    EXPECT_EQ(outcomeWith(many), "ce pack contient trop de fichiers");

    outcomeWith({{.name = "Overlays/a", .bytes = "fine"}, {.name = "Overlays/b", .bytes = "intact", .compress = false}});
    writeFileAtomically(pack, readFile(pack)->replace("intact", "rotten"));
    EXPECT_EQ(outcome(), damaged);
    writeFileAtomically(pack, "junk");
    EXPECT_EQ(outcome(), damaged);
    QFile::resize(pack, 2'000'000'000);
    EXPECT_EQ(outcome(), "ce pack est trop gros");

    for (const ZipItem& item :
        {ZipItem{.name = "a/b/settings.json", .bytes = "{}"}, ZipItem{.name = "settings.json", .bytes = "[]"}}) {
        writeZip(pack, {item});
        EXPECT_EQ(outcome(), "no pack");
    }
    EXPECT_EQ(contents(AppPaths::support()), before);
}

TEST_F(SceneFiles, AnImportWithoutABackupDoesNotHappen)
{
    writeZip(pack, {{.name = "settings.json", .bytes = "{}"}, {"Overlays/a.png"}});
    QDir().mkdir(AppPaths::settingsFile() + ".avant-import.bak");
    EXPECT_TRUE(ScenePack::install(ScenePack::unpack(pack), settings));
    EXPECT_TRUE(contents(AppPaths::overlays()).empty());
}

TEST(PackSettings, OnesOwnPackGivesEverythingBack)
{
    AppSettings own;
    fillWithSecrets(own);
    own.sceneTabs[0].camerasKnown = true;
    own.sceneTabs[0].micSource = own.sceneTabs[1].cameraID = "unplugged";
    EXPECT_TRUE(ScenePack::adopt(ScenePack::withoutPrivateData(own), own, {}) == own);
}

TEST(PackSettings, AnotherUsersDevicesAndChoicesStayOut)
{
    using enum SceneTab::Kind;
    AppSettings pack;
    pack.cameraID = "theirs";
    pack.fps = 60;
    pack.scenes[0].horizontal.overlays = {{.file = "e\u0301.png"}};
    pack.sceneTabs = {
        {"a", "", capture, "their card", "their mic", {}, "theirs", "plugged", true},
        {"b", "", game, "app:browser", "", {}, "card", "plugged", true},
        {"c", "", game, "input", "input", {}, "card", {}, true},
    };
    AppSettings mine;
    mine.audioSource = "mine";
    mine.anonymousStats = false;

    const AppSettings adopted = ScenePack::adopt(pack, mine,
        {.soundInputs = {"input"},
            .cameras = {"plugged"},
            .isSoundAppSource = [](const QString& id) { return id == "app:browser"; },
            .anyCaptureCard = "card"});
    EXPECT_EQ(adopted.sceneTabs,
        (std::vector<SceneTab>{{"a", "", capture, "mine", ""}, pack.sceneTabs[1], {"c", "", game, "input", "input"}}));
    EXPECT_FALSE(adopted.cameraID || adopted.anonymousStats);
    EXPECT_EQ(adopted.fps, 60);
    EXPECT_EQ(adopted.scenes[0].horizontal.overlays[0].file, "é.png");
}

} // namespace
} // namespace vellmore
