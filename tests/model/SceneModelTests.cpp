#include "model/AppSettings.h"

#include "support/Support.h"

namespace vellmore {
namespace {

using enum CanvasFormat;

testing::AssertionResult isNear(const FrameBox& box, const FrameBox& expected)
{
    for (const auto side : {&FrameBox::x, &FrameBox::y, &FrameBox::width, &FrameBox::height}) {
        if (!(std::abs(box.*side - expected.*side) < 1e-9))
            return testing::AssertionFailure() << box.x << ", " << box.y << ", " << box.width << ", " << box.height;
    }
    return testing::AssertionSuccess();
}

constexpr FrameBox portraitInset{0.5, 0.64453125, 0.47, 0.33046875};

TEST(LayoutPreset, PlacesCameraAndScreen)
{
    const struct {
        SceneLayout layout;
        CanvasFormat format;
        bool swap;
        double aspect;
        FrameBox camera, screen;
    } cases[]{
        {SceneLayout::camera, horizontal, false, 0.625, {}, {0, -1.0 / 18, 1, 10.0 / 9}},
        {SceneLayout::pip, horizontal, false, 0.625, {0.715, 0.7, 0.26, 0.26}, {0.05, 0, 0.9, 1}},
        {SceneLayout::pip, vertical, false, 0.625, portraitInset, {0, 0.32421875, 1, 0.3515625}},
        {SceneLayout::split, horizontal, false, 0.625, {0.5, 0, 0.5, 1}, {0, 2.0 / 9, 0.5, 5.0 / 9}},
        {SceneLayout::split, horizontal, true, 0.625, {0, 0, 0.5, 1}, {0.5, 2.0 / 9, 0.5, 5.0 / 9}},
        {SceneLayout::split, vertical, false, 0.625, {0, 0, 1, 0.5}, {0, 0.57421875, 1, 0.3515625}},
        {SceneLayout::split, vertical, true, 16.0 / 9, {0, 0.5, 1, 0.5}, {0.25, 0, 0.5, 0.5}},
    };
    for (const auto& expected : cases) {
        const auto boxes = LayoutPreset::boxes(expected.layout, expected.format, expected.swap, expected.aspect);
        EXPECT_TRUE(isNear(boxes.camera, expected.camera)) << &expected - cases;
        EXPECT_TRUE(isNear(boxes.screen, expected.screen)) << &expected - cases;
    }
}

TEST(SceneFormat, ACentredScreenIsTheMainPictureAndOnlyADisplayFillsByItself)
{
    const QSize wide = canvasSize(horizontal);
    StudioScene scene = StudioScene::make(StudioScene::Template::screenCamera);
    SceneFormat& content = scene.horizontal;
    EXPECT_EQ(content.screenFrame(0.625, wide), (ScreenFrame{FrameBox::full(), true, true}));
    EXPECT_FALSE(scene.vertical.screenFills(0.625, canvasSize(vertical)));
    content.screenSource = ScreenSource::anyEditor();
    EXPECT_TRUE(isNear(content.screenFrame(0.625, wide).box, {0.05, 0, 0.9, 1}));
    content.screenFill = true;
    EXPECT_TRUE(content.screenFills(0.625, wide));

    content.screenBox = {0.05, 0.07, 0.9, 0.1};
    EXPECT_FALSE(content.screenFills(0.625, wide));
    EXPECT_TRUE(isNear(content.screenFrame(0.625, wide).box, {0.05, 0.07, 0.9, 1}));
    content.screenBox.y = 0.05;
    EXPECT_TRUE(content.screenIsMain(0.625, wide));
    content.layout = SceneLayout::split;
    EXPECT_FALSE(content.screenIsMain(0.625, wide));

    content.screenCrop = {0, 0, 0, 0.5};
    EXPECT_DOUBLE_EQ(content.croppedAspect(1), 50);
}

TEST(GameLayout, IsRecognisedAgainOnBothCanvases)
{
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        SceneFormat content = StudioScene::make("", SceneLayout::pip)[format];
        for (const GameLayout layout : allCases<GameLayout>()) {
            content.showCamera3 = true;
            EXPECT_FALSE(currentGameLayout(content, format));
            applyGameLayout(layout, content, format);
            EXPECT_EQ(currentGameLayout(content, format), layout);
            EXPECT_EQ(content.layout, SceneLayout::camera);
        }
        EXPECT_TRUE(isNear(
            content.cameraBox, format == horizontal ? FrameBox{0, 0.25, 0.5, 0.5} : FrameBox{0, 0.591796875, 1, 0.31640625}));
    }
}

TEST(AppSettings, StartsWithThreeFilledTabs)
{
    const AppSettings settings;
    QStringList names;
    std::set<Uuid> ids;
    for (const StudioScene& scene : settings.scenes) {
        names << scene.group + ':' + scene.name;
        ids.insert(scene.id);
    }
    EXPECT_EQ(names.join(','),
        "music:Intro,music:Je chante,music:Discussion,music:Je reviens,"
        "playstation:Intro,playstation:Jeu + caméra,playstation:Discussion,playstation:Je reviens,"
        "montage:Intro,montage:Montage + caméra,montage:Écran seul,montage:Je reviens");
    EXPECT_EQ(ids.size(), 12u);
    EXPECT_EQ(settings.activeScene().name, "Je chante");
    EXPECT_EQ(settings.scenes[5].horizontal.cameraBox, FrameBox::full());
    EXPECT_TRUE(isNear(settings.scenes[5].vertical.cameraBox, {0, 0.341796875, 1, 0.31640625}));
    EXPECT_TRUE(isNear(settings.scenes[5].vertical.camera2Box, portraitInset));
}

TEST(AppSettings, AProfileBringsItsTabAndSceneForward)
{
    using enum StudioScene::Profile;
    AppSettings settings;
    settings.apply(talk);
    settings.apply(game);
    EXPECT_EQ(settings.activeScene().name, "Jeu + caméra");
    settings.apply(talk);
    EXPECT_EQ(settings.activeScene().name, "Face caméra");
    EXPECT_EQ(settings.scenes.size(), 17u);
    EXPECT_TRUE(
        std::ranges::equal(settings.sceneTabs, QStringList{"talk", "playstation", "music", "montage"}, {}, &SceneTab::id));

    settings.scenes[1].name = "Renamed";
    settings.apply(music);
    EXPECT_EQ(settings.activeSceneID, settings.scenes[0].id);

    settings.sceneTabs.pop_back();
    const AppSettings before = settings;
    settings.apply(editing);
    settings.apply(mixed);
    EXPECT_TRUE(settings == before);
}

TEST(AppSettings, CapturesOnlyTheScreensThatAreShown)
{
    AppSettings settings;
    StudioScene card = StudioScene::intro();
    card.vertical.showGuest = true;
    EXPECT_TRUE(settings.screenSources({card}).empty());
    settings.guestApp = "calls";
    EXPECT_EQ(settings.screenSources({card, settings.scenes[1], settings.scenes[9]}),
        (std::set{ScreenSource::logic(), ScreenSource::anyEditor(), ScreenSource::window("calls", "")}));
}

TEST(SceneTemplate, IsNamedAfterTheMusicProgram)
{
    EXPECT_EQ(label(StudioScene::Template::split), "Moitié-moitié (ton logiciel de musique / caméra)");
    setMusicProgramNameProvider([] { return "Ardour"; });
    EXPECT_EQ(StudioScene::make(StudioScene::Template::logicCamera).name, "Ardour + caméra");
    setMusicProgramNameProvider({});
}

} // namespace
} // namespace vellmore
