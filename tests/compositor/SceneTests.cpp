// Where each layer of a scene lands, and in which order.
#include "CompositorFixture.h"
#include "base/Files.h"
#include "compositor/FileCache.h"

namespace vellmore::test {
namespace {

class Scene : public CompositorFixture {
protected:
    static void saveOverlay(const QString& name, QRgb color, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(safeFile(AppPaths::overlays(), name)));
    }
};

TEST_F(Scene, BuffersHaveTheCanvasSizeTimesTheScaleAndNeverLess)
{
    scene.showCamera = true;
    scene.cameraBox = {0.5, 0.5, 0.5, 0.5};
    inputs.camera = plain(red);
    const std::tuple<CanvasFormat, double, QSize> cases[] = {{horizontal, 1.001, {1920, 1080}}, {vertical, 0.5, {1080, 1920}},
        {vertical, 1.3333, {1440, 2560}}, {horizontal, 2, {3840, 2160}}, {horizontal, NAN, {1920, 1080}}};
    for (const auto& [format, scale, size] : cases) {
        const Frame frame = drawn(format, scale);
        ASSERT_EQ(frame->size(), size);
        EXPECT_TRUE(frame->opaque);
        EXPECT_EQ(boundsUnlike(frame, background), QRect(QPoint(size.width() / 2, size.height() / 2), size / 2));
    }
    EXPECT_EQ(Compositor::makeSampleBuffer({}, horizontal, 1234)->time, 1234);
}

TEST_F(Scene, LayersStackInTheirOrder)
{
    const auto shade = [](int level) { return qRgb(level, 0, 0); };
    SceneFormat inner = cameraScene(1).horizontal;
    const StudioScene nested = sceneOf(inner);
    compositor.setScenes({nested});
    compositor.setGuestSource(ScreenSource::display(7));
    inputs.videoFrame = [&](const QString& file) { return plain(shade(file == "cover.mp4" ? 20 : 100)); };
    inputs.screen = [&](const ScreenSource& source) { return plain(shade(source.displayID == 7 ? 80 : 40)); };
    inputs.camera = plain(shade(60));
    inputs.browserImage = [&](const Uuid&) { return plain(shade(120)); };
    inputs.camera2 = plain(shade(140));

    // Each is a tenth smaller than the one below it.
    const auto box = [](double side) { return FrameBox{0, 0, side, side}; };
    scene.layout = SceneLayout::split;
    scene.showCamera = scene.showGuest = true;
    scene.overlays = {{.file = "top.mov", .width = 0.6, .aspect = 9}, {.file = "cover.mp4", .cover = true},
        {.file = "hidden.mp4", .width = 1, .visible = false}};
    scene.screenBox = box(0.9);
    scene.cameraBox = box(0.8);
    scene.guestBox = box(0.7);
    scene.browsers = {{.box = box(0.5)}};
    scene.nested = {{.sceneID = nested.id, .box = box(0.4)}, {.sceneID = Uuid::create()}};
    for (const CanvasFormat format : {horizontal, vertical}) {
        const Frame frame = drawn(format);
        for (int layer = 0; layer < 7; ++layer)
            EXPECT_EQ(boundsOf(frame, shade(20 + 20 * layer)).right() + 1, frame->width() * (10 - layer) / 10) << layer;
    }
    EXPECT_EQ(boundsOf(drawn(), shade(100)), QRect(0, 0, 1152, 648));

    inputs.cameraHidden = true;
    EXPECT_TRUE(shows(drawn(), 1440, 100, shade(40), 0));
    EXPECT_FALSE(boundsOf(drawn(), shade(80)).isEmpty());
}

TEST_F(Scene, AScreenThatLeavesBandsGetsADarkBackdrop)
{
    inputs.screen = [](const ScreenSource&) { return quadrants({1600, 1600}); };
    EXPECT_TRUE(boundsUnlike(drawn(), background).isEmpty()) << "the camera layout shows no screen";

    scene.applyLayout(SceneLayout::pip, horizontal, 1);
    scene.screenCrop = {0.5, 0.5, 0.5, 0.5};
    EXPECT_EQ(boundsOf(drawn(), [](QRgb pixel) { return qGreen(pixel) > 220; }), QRect(420, 0, 1080, 1080));
    EXPECT_TRUE(shows(drawn(), 1800, 540, qRgb(176, 176, 176), 2)) << "white, 1.2 stops darker";

    // The backdrop follows the frame shown and its crop, though it is kept while they stay.
    const Frame shown = quadrants({1600, 1600});
    inputs.screen = [&](const ScreenSource&) { return shown; };
    EXPECT_TRUE(shows(drawn(), 1800, 540, qRgb(176, 176, 176), 2));
    scene.screenCrop = {0, 0, 0.5, 0.5};
    EXPECT_FALSE(shows(drawn(), 1800, 540, qRgb(176, 176, 176), 2));
    const Frame black = plain(qRgb(0, 0, 0), {1600, 1600});
    inputs.screen = [&](const ScreenSource&) { return black; };
    EXPECT_TRUE(shows(drawn(), 1800, 540, qRgb(0, 0, 0), 0));
    scene.screenCrop = {0.5, 0.5, 0.5, 0.5};
    inputs.screen = [&](const ScreenSource&) { return shown; };
    EXPECT_TRUE(shows(drawn(), 1800, 540, qRgb(176, 176, 176), 2));

    scene.overlays = {{.file = "not-there.png", .cover = true}};
    EXPECT_TRUE(shows(drawn(), 1800, 540, background, 0));
    scene.screenFill = true;
    EXPECT_TRUE(shows(drawn(), 1800, 540, white, 0));
}

TEST_F(Scene, CamerasAreCroppedMirroredAndCoverTheirBox)
{
    scene.showCamera = true;
    inputs.camera = quadrants();
    EXPECT_TRUE(shows(drawn(vertical), 520, 940, red));
    EXPECT_TRUE(shows(drawn(vertical), 1079, 1919, white));

    scene.cameraCrop = {0.25, 0, 0.75, 0.5};
    compositor.setLooks({.mirror = true}, {}, {});
    // 480 by 180 pixels, six times enlarged: the red third ends 480 pixels from the right.
    EXPECT_TRUE(shows(drawn(), 1430, 1000, green));
    EXPECT_TRUE(shows(drawn(), 1450, 1000, red));
}

TEST_F(Scene, InsetsHaveRoundedCornersUnlessTheyAreCutOut)
{
    constexpr QRgb placeholder = 0xFF1C1C1B;
    scene.showCamera3 = true;
    const auto corner = [&](double width, SceneLayout layout) {
        scene.layout = layout;
        scene.camera3Box = {0, 0, width, 0.5};
        return pixelAt(drawn(), 8, 8);
    };
    EXPECT_EQ(corner(0.45, SceneLayout::camera), placeholder);
    EXPECT_EQ(corner(0.44, SceneLayout::camera), background);
    EXPECT_EQ(corner(0.45, SceneLayout::pip), background);
    EXPECT_TRUE(shows(drawn(), 11, 11, placeholder, 0)) << "the radius is 32.4";

    compositor.setLooks({}, {}, {.keyEnabled = true});
    EXPECT_TRUE(boundsUnlike(drawn(), background).isEmpty());
    inputs.camera3 = plain(red);
    EXPECT_EQ(corner(0.44, SceneLayout::pip), red);
}

TEST_F(Scene, TheGuestIsFittedAndRoundedOnItsOwnRectangle)
{
    scene.showGuest = true;
    scene.guestBox = {0, 0, 0.5, 0.5};
    inputs.screen = [](const ScreenSource&) { return plain(red, {500, 500}); };
    EXPECT_TRUE(boundsUnlike(drawn(), background).isEmpty());
    compositor.setGuestSource(ScreenSource::window("call", "Guest"));
    EXPECT_EQ(boundsOf(drawn(), red), QRect(210, 0, 540, 540));
    EXPECT_TRUE(shows(drawn(), 212, 2, background, 0));
}

TEST_F(Scene, AnImageAppearsOnceItsFileCanBeRead)
{
    scene.overlays = {{.file = "../logo.png", .x = 0.25, .y = 0.5, .width = 0.5, .aspect = 3}};
    EXPECT_TRUE(boundsUnlike(drawn(), background).isEmpty());
    saveOverlay("logo.png", 0x80FFFFFF, {400, 100});
    ASSERT_TRUE(waitUntil([&] { return pixelAt(drawn(), 960, 600) != background; }));
    // The same before and after the image has been copied at the size shown.
    for (int picture = 0; picture < 5; ++picture)
        EXPECT_EQ(boundsOf(drawn(), qRgb(133, 133, 133)), QRect(480, 540, 960, 240));
}

TEST_F(Scene, AnOpaqueImageKeepsItsColoursExactly)
{
    constexpr QRgb colour = qRgb(30, 190, 110);
    saveOverlay("still.png", colour, {1920, 1080});
    scene.overlays = {{.file = "still.png", .width = 1, .cover = true}};
    ASSERT_TRUE(waitUntil([&] { return pixelAt(drawn(), 960, 540) != background; }));
    for (const CanvasFormat format : {horizontal, vertical})
        EXPECT_EQ(boundsUnlike(drawn(format), colour), QRect()) << int(format);
}

TEST_F(Scene, ASceneThatNestsItselfStopsTwoLevelsDown)
{
    inputs.camera = plain(red);
    StudioScene looping = cameraScene(0);
    looping.horizontal.cameraBox = {0.5, 0.5, 0.5, 0.5};
    looping.horizontal.nested = {{.sceneID = looping.id, .box = {0, 0, 0.5, 0.5}}};
    compositor.setScenes({looping});
    scene = looping.horizontal;
    EXPECT_EQ(boundsOf(drawn(), red).topLeft(), QPoint(240, 135));

    looping.horizontal.nested.resize(2000, looping.horizontal.nested.front());
    compositor.setScenes({looping});
    EXPECT_LT(compositor.render(looping.horizontal, horizontal, inputs).layers().size(), 200U);
}

TEST_F(Scene, AbsurdNumbersCostOnlyTheirOwnElement)
{
    const Frame source = quadrants();
    inputs = {
        source, source, source, [&](auto) { return source; }, false, [&](auto) { return source; }, [&](auto) { return source; }};
    const StudioScene other = cameraScene(0);
    compositor.setScenes({other});
    compositor.setGuestSource(ScreenSource::logic());
    compositor.setChat({{"Ana", "Bonjour", Qt::cyan}});
    compositor.setMatch({});
    scene.layout = SceneLayout::pip;
    scene.showCamera = scene.showCamera2 = scene.showGuest = scene.showChat = scene.showMatch = true;

    for (const double bad : {0.0, -1.0, 1e-300, 1e-4, 1e4, 1e300, double(INFINITY), double(-INFINITY), double(NAN)}) {
        compositor.setLooks({.exposure = bad, .contrast = bad, .keyEnabled = true, .keyStrength = bad, .smoothing = bad}, {}, {});
        for (const FrameBox box :
            {FrameBox{bad, 0, 1, 1}, FrameBox{0, 0, bad, 1}, FrameBox{0.5, 0.5, bad, bad}, FrameBox{bad, bad, bad, bad}}) {
            for (const bool asCrop : {false, true}) {
                scene.cameraBox = scene.screenBox = scene.guestBox = scene.chatBox = scene.matchBox = asCrop ? FrameBox() : box;
                scene.cameraCrop = scene.camera2Crop = scene.screenCrop = scene.guestCrop = asCrop ? box : FrameBox();
                scene.overlays = {{.file = "a.mp4", .x = box.x, .y = box.y, .width = box.width}};
                scene.browsers = {{.box = box}};
                scene.nested = {{.sceneID = other.id, .box = box}};
                scene.texts = {{.text = "Abc", .x = box.x, .size = bad},
                    {.text = "Abc", .size = bad, .animation = TextAnimation::neon},
                    {.text = "█", .x = 0.9, .y = 0.9, .colorHex = "#123456"}};
                const Frame frame = drawn();
                ASSERT_TRUE(frame->opaque);
                EXPECT_TRUE(shows(frame, 1775, 1020, 0xFF123456, 0)) << bad;
            }
        }
    }
}

TEST(FileCache, ReadsABadFileAgainOnlyWhenItChangesAndKeepsToItsBudget)
{
    const QDir folder(scratchFolder());
    std::atomic<int> reads = 0;
    FileCache<QByteArray> cache(
        "test", 100, [&](const QString& name) { return folder.filePath(name); },
        [&](const QString& path) -> FileCache<QByteArray>::Decoded {
            ++reads;
            const QByteArray bytes = *readFile(path);
            return {bytes == "bad" ? nullptr : std::make_shared<QByteArray>(bytes), bytes == "bad" ? 0 : bytes.size()};
        });
    const auto loads = [&](const QString& name, int size) {
        return !writeFileAtomically(folder.filePath(name), QByteArray(size, 'x'))
            && waitUntil([&] { return cache.get(name) != nullptr; });
    };

    ASSERT_FALSE(writeFileAtomically(folder.filePath("table"), "bad"));
    for (int round = 0; round < 5; ++round) {
        EXPECT_FALSE(cache.get("table"));
        ASSERT_TRUE(loads(QString::number(round), 1));
    }
    EXPECT_EQ(reads, 6);
    EXPECT_TRUE(loads("table", 4));

    ASSERT_FALSE(writeFileAtomically(folder.filePath("ahead"), QByteArray(60, 'x')));
    cache.prefetch("ahead");
    ASSERT_TRUE(loads("shown", 200));
    EXPECT_TRUE(cache.get("shown")) << "what is in use stays, even beyond the budget";
    EXPECT_FALSE(cache.get("ahead"));
}

} // namespace
} // namespace vellmore::test
