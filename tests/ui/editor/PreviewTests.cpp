// The preview under a real pointer: what a gesture stores, when, and what the program then shows.
#include "capture/Permissions.h"
#include "capture/ScreenCaptures.h"
#include "support/Pictures.h"
#include "ui/editor/EditHandle.h"
#include "ui/editor/EditorFixture.h"

namespace vellmore::test {
namespace {

constexpr QRgb orange = 0xffff8000;
constexpr FrameBox inset{0.1, 0.1, 0.3, 0.3};

void withCamera(SceneFormat& content)
{
    content.showCamera = true;
    content.cameraBox = inset;
}

class Preview : public EditorFixture {
protected:
    static bool comesToShow(const DisplayLayer& layer, double x, double y, QRgb colour)
    {
        return waitUntil([&] {
            const Frame& frame = layer.frame();
            return frame && shows(frame, int(x * frame->width()), int(y * frame->height()), colour);
        });
    }

    void addSquare()
    {
        addImage(orange);
        engine->editFormat([](SceneFormat& content) {
            content.overlays[0].x = content.overlays[0].y = 0.1;
            content.overlays[0].width = 0.2;
        });
        settleViews();
    }

    void rightClickPicture(QPoint point) { pointer(QTest::MouseClick, point, Qt::RightButton); }
};

TEST_F(Preview, TheProgramFollowsADragAndTheSettingsAreWrittenOnceAtRelease)
{
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        openScene({}, [=](AppSettings& initial) { initial.previewFormat = format; });
        addSquare();
        int writes = 0;
        QProperty<std::vector<StudioScene>> scenes([this] { return settings().scenes; });
        const auto counting = scenes.onValueChanged([&] { ++writes; });

        drag(picture(), at(0.15, 0.15), at(0.65, 0.6), false);
        EXPECT_LT(engine->editedFormat().overlays[0].x, 0.2) << "updates are spaced out";
        clock.advance(0.04);
        EXPECT_TRUE(comesToShow(engine->programLayer, 0.7, 0.6, orange));
        EXPECT_EQ(writes, 0);

        pointer(QTest::MouseMove, at(0.25, 0.6));
        pointer(QTest::MouseRelease, at(0.25, 0.6));
        EXPECT_EQ(writes, 1);
        EXPECT_NEAR(stored().overlays[0].x, 0.2, 0.006);
        EXPECT_NEAR(stored().overlays[0].y, 0.55, 0.006);
        EXPECT_EQ(engine->selection(), EditorSelection::overlay(stored().overlays[0].id));
        EXPECT_TRUE(comesToShow(engine->programLayer, 0.3, 0.6, orange));
        EXPECT_TRUE(settings().scenes[0][otherFormat(format)].overlays.empty());
    }
}

TEST_F(Preview, TheRendererMakesThePictureAtTheViewsSizeOnlyForNewPixelsAndFollowsAResize)
{
    openScene();
    addSquare();
    const auto madeForTheView = [this] {
        const Frame& fitted = engine->previewLayer.pictures().fitted;
        const QSize pixels = (QSizeF(picture()->size()) * picture()->devicePixelRatioF()).toSize();
        return fitted && fitted->size() == pixels && shows(fitted, fitted->width() / 5, fitted->height() / 5, orange)
            && !shows(fitted, fitted->width() / 2, fitted->height() / 2, orange);
    };
    ASSERT_TRUE(waitUntil(madeForTheView));
    const std::uint64_t serial = engine->previewLayer.pictures().fitted->serial();
    runFor(0.2);
    EXPECT_EQ(engine->previewLayer.pictures().fitted->serial(), serial) << "a still scene is not made again";
    EXPECT_FALSE(engine->programLayer.pictures().fitted) << "the program monitor is hidden outside studio mode";

    resizeWindow({1100, 760});
    EXPECT_TRUE(waitUntil(madeForTheView));
}

TEST_F(Preview, AClickSelectsTheTopElementAndChangesNothing)
{
    openScene([](SceneFormat& content) {
        withCamera(content);
        content.showChat = true;
        content.chatBox = {0.3, 0.3, 0.3, 0.3};
    });
    const AppSettings before = settings();
    clickPicture(at(0.35, 0.35));
    EXPECT_EQ(engine->selection(), EditorSelection::chat());
    EXPECT_FALSE(isShown("Réduire"));
    select(std::nullopt);
    pointer(QTest::MouseClick, at(0.5, 0.5));
    clickPicture(at(0.2, 0.2));
    EXPECT_EQ(engine->selection(), EditorSelection::camera()) << "the later of two quick clicks";
    EXPECT_TRUE(isShown("Recadrer caméra"));
    clickPicture(at(0.9, 0.9));
    EXPECT_FALSE(engine->selection());
    EXPECT_TRUE(settings() == before);

    select(EditorSelection::camera());
    engine->updateSettings([](AppSettings& record) { record.previewFormat = CanvasFormat::vertical; });
    settleViews();
    EXPECT_FALSE(engine->selection());
}

TEST_F(Preview, ACameraIsMovedResizedFilledAndPutBack)
{
    openScene(withCamera);
    const QSize pictureSize = picture()->size();
    drag(picture(), at(0.2, 0.2), at(0.442, 0.108), false);
    EXPECT_EQ(picture()->size(), pictureSize) << "the inspector waits for the release";
    pointer(QTest::MouseRelease, at(0.442, 0.108));
    EXPECT_TRUE(isNear(stored().cameraBox, {0.35, 0, 0.3, 0.3}, 1e-9)) << "centred, and against the top";
    EXPECT_TRUE(isShown("Recadrer caméra"));
    screenshot(window.get(), "editor-small-handle");

    drag(picture(), at(0.65, 0.3), at(0.95, 0.7));
    EXPECT_TRUE(isNear(stored().cameraBox, {0.35, 0, 0.6, 0.7}));
    clickPicture(at(0.95, 0) + QPoint(-14, 12));
    EXPECT_EQ(stored().cameraBox, FrameBox::full());
    screenshot(window.get(), "editor-full-handle");

    // Half of the knob now lies outside the picture.
    drag(picture(), at(1, 1) + QPoint(4, 4), at(0.5, 0.5) + QPoint(4, 4));
    EXPECT_TRUE(isNear(stored().cameraBox, {0, 0, 0.5, 0.5}));
    EXPECT_EQ(engine->selection(), EditorSelection::camera());

    select(std::nullopt);
    pointer(QTest::MouseDClick, at(0.2, 0.4));
    EXPECT_EQ(stored().cameraBox, FrameBox::full());
    pointer(QTest::MouseDClick, at(0.5, 0.5));
    EXPECT_EQ(stored().cameraBox, (FrameBox{0.04, 0.62, 0.26, 0.33}));
    rightClickPicture(at(0.1, 0.8));
    choose("Revenir au cadrage de départ");
    EXPECT_EQ(stored().cameraBox, FrameBox::full());
}

TEST_F(Preview, ATextsHandleLiesOnItsPicture)
{
    const TextItem title{.text = "Bonsoir à tous", .x = 0.9, .y = 0.3, .size = 0.1, .align = TextAlign::right};
    openScene([&](SceneFormat& content) { content.texts = {title}; });
    addImage(orange, "Image ou vidéo en fond plein écran…");
    ASSERT_TRUE(comesToShow(engine->programLayer, 0.1, 0.9, orange));
    const Frame frame = engine->programLayer.frame();
    QRect drawn;
    for (int y = 0; y < frame->height(); ++y) {
        for (int x = 0; x < frame->width(); ++x) {
            if (std::abs(qRed(pixelAt(frame, x, y)) - qRed(orange)) > 40)
                drawn |= QRect(x, y, 1, 1);
        }
    }
    const QRect handle = ui::editHandles(stored(), settings(), defaultScreenAspect, frame->size()).at(0).frame.toRect();
    EXPECT_LE((drawn.topLeft() - handle.topLeft()).manhattanLength(), 2);
    EXPECT_LE((drawn.bottomRight() - handle.bottomRight()).manhattanLength(), 2);
}

TEST_F(Preview, AnInterruptedDragEndsOnceAndWritesNowhereElse)
{
    const std::pair<const char*, std::function<void()>> interruptions[] = {
        {"scene", [this] { engine->selectScene(settings().scenes[1].id); }},
        {"format",
            [this] { engine->updateSettings([](AppSettings& record) { record.previewFormat = CanvasFormat::vertical; }); }},
        {"element", [this] { engine->editFormat([](SceneFormat& content) { content.showCamera = false; }); }},
        {"dialog", [this] { engine->alert = "Attention"; }},
    };
    for (const auto& [name, interrupt] : interruptions) {
        SCOPED_TRACE(name);
        openScene(withCamera);
        drag(picture(), at(0.2, 0.2), at(0.3, 0.6), false);
        clock.advance(0.04);
        interrupt();
        EXPECT_TRUE(waitUntil([this] { return !engine->draftScenes(); }));
        engine->alert = std::nullopt;
        settleViews();
        pointer(QTest::MouseMove, at(0.9, 0.9));
        clock.advance(0.04);
        pointer(QTest::MouseRelease, at(0.9, 0.9));
        EXPECT_FALSE(engine->draftScenes());
        EXPECT_TRUE(isNear(settings().scenes[0].horizontal.cameraBox, {0.2, 0.5, 0.3, 0.3}));
        EXPECT_EQ(settings().scenes[0].vertical.cameraBox, inset);
        EXPECT_EQ(settings().scenes[1].horizontal.cameraBox, inset);
    }
}

TEST_F(Preview, StudioModeEditsOffAirAndTheMonitorLetsClicksThrough)
{
    openScene({}, [](AppSettings& initial) {
        initial.studioMode = true;
        initial.activeSceneID = initial.scenes[1].id;
    });
    engine->selectScene(settings().scenes[0].id);
    addSquare();
    drag(picture(), at(0.15, 0.15), at(0.65, 0.6));
    EXPECT_TRUE(comesToShow(engine->previewLayer, 0.7, 0.6, orange));
    EXPECT_FALSE(shows(engine->programLayer.frame(), 1344, 648, orange));
    EXPECT_TRUE(isShown("Préparation") && isShown("Direct · Coulisses"));
    screenshot(window.get(), "editor-studio");

    rightClickPicture(at(0.7, 0.6));
    EXPECT_EQ(menuTitles(), QStringList({"Premier plan", "Arrière-plan", "Masquer", "-", "Supprimer"}));
    choose("Masquer");
    EXPECT_FALSE(stored().overlays[0].visible);
    click("Plein écran");
    EXPECT_TRUE(engine->isFullscreen());
}

TEST_F(Preview, WarningsLieOverThePictureWithoutTakingItsClicks)
{
    openScene([](SceneFormat& content) { content.showCamera = true; });
    EXPECT_TRUE(waitUntil([this] { return engine->cameraError().has_value(); }));
    EXPECT_FALSE(isShown("Ouvrir les paramètres de la caméra"));
    engine->cameraError = DevicePermission::camera.deniedMessage();
    EXPECT_TRUE(isShown("Ouvrir les paramètres de la caméra"));
    screenshot(window.get(), "editor-denied");
    drag(picture(), at(0.5, 0.47), at(0.7, 0.47));
    EXPECT_NEAR(stored().cameraBox.x, 0.2, 0.006);
    engine->editFormat([](SceneFormat& content) { content.showCamera = false; });
    EXPECT_FALSE(isShown(DevicePermission::camera.deniedMessage()));
}

TEST_F(Preview, ThePickersChooseTheSourceItsFitAndTheLayout)
{
    openScene();
    EXPECT_FALSE(isShown("Remplir le cadre"));
    click("Ce que la scène capture*");
    screenshot(window.get(), "editor-sources");
    click(ScreenCaptures::availableDisplays().at(0).name);
    EXPECT_EQ(stored().screenSource, ScreenSource::display(0));
    EXPECT_EQ(stored().layout, SceneLayout::pip);
    EXPECT_FALSE(isShown("Une fenêtre"));
    EXPECT_FALSE(stored().screenFill);
    click("Écran entier");
    EXPECT_EQ(stored().screenFill, false);
    select(EditorSelection::screen());
    slide("Haut", 1);
    EXPECT_TRUE(isNear(stored().screenCrop, {0, 0.45, 1, 0.55}));
    click("Tout afficher");
    screenshot(window.get(), "editor-screen");

    click("Moitié-moitié");
    EXPECT_FALSE(isShown("Remplir le cadre"));
    click("Inverser");
    EXPECT_TRUE(stored().splitSwap);

    engine->selectScene(engine->scenesIn(engine->addTab(SceneTab::Kind::game)).at(0).id);
    EXPECT_TRUE(isShown("Branche ta carte de capture*"));
    click("Jeu seul");
    EXPECT_EQ(currentGameLayout(engine->editedFormat(), CanvasFormat::horizontal), GameLayout::game);
    screenshot(window.get(), "editor-game");
}

} // namespace
} // namespace vellmore::test
