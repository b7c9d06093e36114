#include "scenes/SceneEdits.h"

#include "scenes/FormatEdits.h"
#include "support/Support.h"

namespace vellmore {
namespace {

using namespace SceneEdits;
using enum CanvasFormat;
using Template = StudioScene::Template;

// Scenes of one letter each: the small ones in the music tab, the capitals in the game tab.
AppSettings withScenes(const QString& letters)
{
    AppSettings settings;
    settings.scenes.clear();
    for (const QChar letter : letters)
        settings.scenes.push_back({.name = letter, .group = letter.isLower() ? TabID::music : TabID::game});
    return settings;
}

Uuid idOf(const AppSettings& settings, const QString& name)
{
    return std::ranges::find(settings.scenes, name, &StudioScene::name)->id;
}

QString order(const std::vector<StudioScene>& scenes)
{
    QString names;
    for (const StudioScene& scene : scenes)
        names += scene.name;
    return names;
}

TEST(Tabs, ComeWithTheirFirstScenesAndAFreeName)
{
    AppSettings settings;
    const auto game = scenesIn(settings, addTab(settings, SceneTab::Kind::game));
    ASSERT_EQ(order(game), "Jeu + caméra");
    EXPECT_EQ(currentGameLayout(game[0].vertical, vertical), GameLayout::gameCamera);
    EXPECT_EQ(settings.tab(addTab(settings, SceneTab::Kind::capture))->name, "Nouvel onglet 2");

    const QString editing = addEditingTab(settings);
    EXPECT_EQ(settings.tab(editing)->name, "Montage 2");
    EXPECT_EQ(order(scenesIn(settings, editing)), order(StudioScene::editingSet()));
    renameTab(settings, editing, "\t Vidéos ");
    renameTab(settings, editing, "  ");
    EXPECT_EQ(settings.tab(editing)->name, "Vidéos");

    settings.camera2ID = "webcam";
    const SceneFormat album = scenesIn(settings, addAlbumTab(settings)).at(0).vertical;
    EXPECT_TRUE(album.showCamera2 && !album.showCamera && !album.showCaptions);
    EXPECT_EQ(settings.activeScene().name, "Je chante");
}

TEST(Tabs, CannotBeDeletedFromUnderALiveOrWithTheLastScenes)
{
    AppSettings settings = withScenes("aB");
    EXPECT_TRUE(canDeleteTab(settings, TabID::music, false));
    EXPECT_FALSE(canDeleteTab(settings, TabID::music, true));
    EXPECT_TRUE(canDeleteTab(settings, TabID::game, true));
    removeTab(settings, TabID::game);
    EXPECT_FALSE(canDeleteTab(settings, TabID::music, false)); // the other tab is empty
    EXPECT_TRUE(canDeleteTab(settings, TabID::editing, false));
}

TEST(Scenes, AreNamedAndArrangedForTheirTab)
{
    AppSettings settings;
    const auto add = [&](Template kind, const QString& tab) { return *settings.scene(addScene(settings, kind, tab)); };
    EXPECT_EQ(add(Template::camera, TabID::music).name, "Caméra");
    EXPECT_EQ(add(Template::camera, TabID::music).name, "Caméra 2");
    const StudioScene face = add(Template::camera, TabID::game);
    EXPECT_EQ(face.name, "Caméra");
    EXPECT_EQ(currentGameLayout(face.horizontal, horizontal), GameLayout::camera);
    EXPECT_EQ(add(Template::screenCamera, TabID::game).horizontal.layout, SceneLayout::pip);
}

TEST(Scenes, MoveWithinTheirTabOnly)
{
    const auto moved = [](const char* name, auto where) {
        AppSettings settings = withScenes("XaYbc");
        if constexpr (std::is_integral_v<decltype(where)>)
            moveScene(settings, idOf(settings, name), where);
        else
            moveScene(settings, idOf(settings, name), idOf(settings, where));
        return order(settings.scenes);
    };
    EXPECT_EQ(moved("a", -1), "XaYbc");
    EXPECT_EQ(moved("a", 1), "XbYac");
    EXPECT_EQ(moved("Y", 1), "XaYbc");
    EXPECT_EQ(moved("a", "c"), "XYbca");
    EXPECT_EQ(moved("c", "a"), "XcaYb");
    EXPECT_EQ(moved("a", "Y"), "XaYbc");
    EXPECT_EQ(moved("a", "a"), "XaYbc");
}

TEST(Scenes, HaveANeighbourToFallBackOnUnlessTheyAreAlone)
{
    AppSettings settings = withScenes("aXbc");
    EXPECT_EQ(neighbourOf(settings, idOf(settings, "a")), idOf(settings, "b"));
    EXPECT_EQ(neighbourOf(settings, idOf(settings, "b")), idOf(settings, "a"));
    EXPECT_FALSE(neighbourOf(settings, idOf(settings, "X")));
    const auto copy = duplicateScene(settings, idOf(settings, "X"));
    EXPECT_EQ(order(settings.scenes), "aXX (copie)bc");
    EXPECT_EQ(neighbourOf(settings, idOf(settings, "X")), copy);
}

TEST(Templates, ReplaceTheirNamesakeAndGiveIndependentScenes)
{
    AppSettings settings;
    EXPECT_FALSE(saveTemplate(settings, settings.scenes[1].id, " "));
    saveTemplate(settings, settings.scenes[1].id, "ÉTÉ");
    EXPECT_EQ(saveTemplate(settings, settings.scenes[0].id, " été "), "été");
    ASSERT_EQ(order(settings.sceneTemplates), "été");

    const StudioScene saved = settings.sceneTemplates[0];
    const StudioScene first = *settings.scene(addScene(settings, saved, TabID::game));
    const StudioScene second = *settings.scene(addScene(settings, saved, TabID::game));
    EXPECT_EQ(second.name, "été 2");
    EXPECT_EQ(second.group, TabID::game);
    EXPECT_NE(first.vertical.texts.at(0).id, second.vertical.texts.at(0).id);
}

TEST(Drafts, CommitOnlyTheFormatsThatTheGestureChanged)
{
    const auto start = withScenes("abc").scenes;
    auto drafts = start;
    drafts[0].horizontal.captionY = drafts[2].horizontal.captionY = 0.1;
    auto meanwhile = start;
    meanwhile[0].name = "r";
    meanwhile[0].vertical.showChat = true;
    meanwhile[2] = {.name = "n"};

    auto expected = meanwhile;
    expected[0].horizontal.captionY = 0.1;
    EXPECT_EQ(mergeDrafts(start, drafts, meanwhile), expected);
}

TEST(Overlays, AreFirstPlacedByTheirShape)
{
    const struct {
        FormatEdits::Media media;
        CanvasFormat format;
        double x, y, width;
    } cases[]{
        {{"square.png", {500, 500}}, horizontal, 0.3875, 0.3, 0.225},
        {{"square.png", {500, 500}}, vertical, 0.3, 0.3875, 0.4},
        {{"banner.png", {900, 300}}, horizontal, 0.05, 0.95 - 1.6 / 3, 0.9},
        {{"wide.png", {1920, 1080}}, horizontal, 0.3, 0.3, 0.4},
        {{"wide.mp4", {1920, 1080}}, horizontal, 0, 0, 1},
        {{"wide.mp4", {1920, 1080}}, vertical, 0.3, 0.43671875, 0.4},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(&expected - cases);
        const OverlayItem item = FormatEdits::newOverlay(expected.media, expected.format, false);
        EXPECT_NEAR(item.x, expected.x, 1e-9);
        EXPECT_NEAR(item.y, expected.y, 1e-9);
        EXPECT_NEAR(item.width, expected.width, 1e-9);
    }
}

TEST(Overlays, BackgroundsGoBehindAndOthersInFront)
{
    SceneFormat content;
    const auto stacking = [&] {
        QString files;
        for (const OverlayItem& overlay : content.overlays)
            files += overlay.file;
        return files;
    };
    FormatEdits::addOverlays(content, {{"a", {1, 1}}, {"b", {1, 1}}}, horizontal, false);
    FormatEdits::addOverlays(content, {{"X", {1, 1}}, {"Y", {1, 1}}}, horizontal, true);
    EXPECT_EQ(stacking(), "XYab");
    FormatEdits::moveOverlay(content, content.overlays[1].id, true);
    FormatEdits::moveOverlay(content, content.overlays[2].id, false);
    EXPECT_EQ(stacking(), "bXaY");
}

} // namespace
} // namespace vellmore
