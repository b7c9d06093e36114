// The engine's cameras, looks, screens and clap measurement, with real cameras on the private desktop.
#include "capture/CameraCapture.h"
#include "capture/ScreenCaptures.h"
#include "capture/SyncCalibrator.h"
#include "platform/web/WebPage.h"
#include "support/EngineFixture.h"
#include "support/EngineInternals.h"
#include "support/Pictures.h"
#include "support/TestCamera.h"

namespace vellmore::test {
namespace {

constexpr QRgb orange = 0xffc86432;
constexpr QRgb green = 0xff20c040;

class EngineSources : public EngineFixture {
protected:
    // A talk scene, which is live, and a game scene.
    void startWithTwoTabs(const Prepare& prepare = {})
    {
        start([&](AppSettings& record) {
            record.sceneTabs = {{.id = "talk"}, {.id = "game", .kind = SceneTab::Kind::game}};
            record.scenes = {{.group = "talk"}, {.group = "game"}};
            record.activeSceneID = record.scenes[0].id;
            record.editingTabAdded = true;
            if (prepare)
                prepare(record);
        });
    }

    void editLiveFormat(const std::function<void(SceneFormat&)>& edit)
    {
        engine->updateSettings([&](AppSettings& record) { edit(record.scenes[0][record.previewFormat]); });
    }

    // The engine's clock stands still unless the test moves it, and so do the camera's watchdog and its next try. While
    // a test waits for a camera, the clock keeps pace with real time, as in the studio: the session manager may refuse a
    // camera that it has not yet taken in, and only a later try then brings the picture.
    bool waitWithTheClockRunning(const std::function<bool()>& condition)
    {
        double last = hostSeconds();
        return waitUntil([&] {
            const double now = hostSeconds();
            clock.advance(now - std::exchange(last, now));
            return condition();
        });
    }

    testing::AssertionResult comesToShow(CameraCapture& capture, QRgb colour)
    {
        if (waitWithTheClockRunning([&] { return bool(shows(capture.latestFrame(), 9, 9, colour)); }))
            return testing::AssertionSuccess();
        const QByteArray log = readFile(AppPaths::support() + "/camera-debug.log").value_or("no camera log");
        return testing::AssertionFailure() << engine->cameraError().value_or("no camera error").toStdString() << "\n"
                                           << log.toStdString();
    }

    // Two claps far from the real clock, whose picture comes `delay` seconds after their sound.
    QString calibrate(double delay)
    {
        engine->startSyncCalibration();
        for (int step = 0; step < 400; ++step) {
            const auto sound = AudioBlock::make(480, toHostTicks(step / 100.0));
            sound->samples()[0] = step % 200 == 100 ? 0.8f : 0;
            EngineInternals::syncCalibrator(*engine).addAudio(sound, false);
            const auto frame = VideoFrame::make(96, 54);
            frame->time = sound->time + toHostTicks(delay);
            const bool isMoving = step % 200 > 90 && step % 200 <= 100;
            std::memset(frame->data(), isMoving && step % 2 ? 200 : 50, std::size_t(frame->stride()) * frame->height());
            EngineInternals::syncCalibrator(*engine).addPicture(*frame);
        }
        clock.advance(10.01);
        return engine->banner().value_or(QString());
    }
};

TEST_F(EngineSources, TheWebcamFilmsTheUserAndACardPluggedInTakesTheGame)
{
    const TestCamera webcam({});
    ASSERT_TRUE(waitUntil([] { return !CameraCapture::cameras().empty(); }));
    startWithTwoTabs();
    engine->assignStartingCameras();
    EXPECT_EQ(settings().cameraID, "Webcam");
    EXPECT_TRUE(comesToShow(EngineInternals::camera(*engine, 0), orange));
    EXPECT_FALSE(engine->gameSourceMissing());

    engine->selectScene(settings().scenes[1].id);
    EXPECT_EQ(settings().cameraID, CameraCapture::anyCaptureCard);
    EXPECT_TRUE(comesToShow(EngineInternals::camera(*engine, 1), orange));
    EXPECT_EQ(engine->cameraError(), "Aucune carte de capture branchée.");
    QProperty<bool> isMissing([&] { return engine->gameSourceMissing(); });
    EXPECT_TRUE(isMissing.value());

    const TestCamera card({.name = "HD60 S+", .colour = green, .node = "card"});
    EXPECT_TRUE(comesToShow(EngineInternals::camera(*engine, 0), green));
    EXPECT_TRUE(waitWithTheClockRunning([&] { return !isMissing.value() && !engine->cameraError(); }));
}

TEST_F(EngineSources, PuttingTheCardFirstMovesTheWebcamToTheInset)
{
    startWithTwoTabs([](AppSettings& record) { record.cameraID = "Webcam"; });
    engine->putCaptureCardFirst();
    EXPECT_EQ(settings().cameraID, CameraCapture::anyCaptureCard);
    EXPECT_EQ(settings().camera2ID, "Webcam");
    EXPECT_TRUE(engine->banner().value().startsWith("Branche ta carte"));

    const TestCamera card({.name = "HD60 S+", .node = "card"});
    ASSERT_TRUE(waitUntil([] { return !CameraCapture::cameras().empty(); }));
    startWithTwoTabs([](AppSettings& record) {
        record.cameraID = "Webcam";
        record.camera2ID = "card";
    });
    engine->putCaptureCardFirst();
    EXPECT_EQ(settings().cameraID, "card");
    EXPECT_EQ(settings().camera2ID, "Webcam");
    EXPECT_EQ(engine->banner(), "Carte de capture détectée (HD60 S+) : le jeu passe en grand.");
}

TEST_F(EngineSources, LooksGoToTheCameraThatFilmsTheUser)
{
    startWithTwoTabs([](AppSettings& record) { record.camera2ID = record.camera3ID = "elsewhere"; });
    const std::pair<std::array<bool, 3>, int> cases[] = {
        {{true, true, true}, 1}, {{true, false, false}, 0}, {{false, false, false}, 1}, {{true, false, true}, 2}};
    for (const auto& each : cases) {
        editLiveFormat([&](SceneFormat& content) {
            content.showCamera = each.first[0];
            content.showCamera2 = each.first[1];
            content.showCamera3 = each.first[2];
        });
        EXPECT_EQ(engine->faceCameraSlot(), each.second);
    }
    engine->toggleCutout();
    engine->setFaceSmoothing(0.4);
    EXPECT_EQ(settings().camera3Look, (CameraLook{.background = CameraBackground::remove, .smoothing = 0.4}));
    EXPECT_EQ(settings().cameraLook, CameraLook());
    engine->toggleCutout();
    EXPECT_FALSE(engine->isCutoutOn());
}

// A change of the camera's look or of the banner shows in the program as soon as it is made.
TEST_F(EngineSources, TheProgramTakesALookAndTheBannerAtOnce)
{
    const TestCamera webcam({});
    ASSERT_TRUE(waitUntil([] { return !CameraCapture::cameras().empty(); }));
    startWithTwoTabs([](AppSettings& record) {
        record.cameraID = "Webcam";
        record.scenes[0].horizontal.showMatch = true;
    });
    const auto comesToHave = [&](const std::function<bool(QRgb)>& matches, bool inTheMiddle) {
        return waitUntil([&] {
            const Frame frame = engine->programLayer.frame();
            if (!frame)
                return false;
            if (inTheMiddle)
                return matches(pixelAt(frame, frame->width() / 2, frame->height() / 2));
            for (int y = 0; y < frame->height(); ++y) {
                const std::span row(reinterpret_cast<const QRgb*>(frame->row(y)), frame->width());
                if (std::ranges::any_of(row, matches))
                    return true;
            }
            return false;
        });
    };
    const auto near = [](QRgb wanted) {
        return [=](QRgb pixel) {
            return std::abs(qRed(pixel) - qRed(wanted)) + std::abs(qGreen(pixel) - qGreen(wanted))
                + std::abs(qBlue(pixel) - qBlue(wanted))
                < 18;
        };
    };
    const auto grey = [](QRgb pixel) {
        return std::abs(qRed(pixel) - qGreen(pixel)) + std::abs(qGreen(pixel) - qBlue(pixel)) < 12;
    };
    ASSERT_TRUE(comesToShow(EngineInternals::camera(*engine, 0), orange));
    ASSERT_TRUE(comesToHave(near(orange), true));

    const struct {
        const char* change;
        std::function<void(AppSettings&)> edit;
        std::function<bool(QRgb)> seen;
        bool inTheMiddle;
    } cases[] = {
        {"the camera's look", [](AppSettings& s) { s.cameraLook.saturation = 0; }, grey, true},
        {"the banner's colours", [](AppSettings& s) { s.match.homeColor = "#00FF00"; }, near(0xff00ff00), false},
    };
    for (const auto& [change, edit, seen, inTheMiddle] : cases) {
        engine->updateSettings(edit);
        EXPECT_TRUE(comesToHave(seen, inTheMiddle)) << change;
    }
}

TEST_F(EngineSources, ScreenCapturesFollowTheScene)
{
    startWithTwoTabs();
    const auto display = ScreenSource::display(0);
    editLiveFormat([&](SceneFormat& content) {
        content.layout = SceneLayout::pip;
        content.screenSource = ScreenSource::display(7);
    });
    ASSERT_TRUE(waitUntil([&] { return engine->screenStatus().has_value(); }));

    EXPECT_EQ(engine->screenAspect(display), 0.625);
    editLiveFormat([&](SceneFormat& content) { content.screenSource = display; });
    ASSERT_TRUE(waitUntil([&] { return EngineInternals::screens(*engine).frame(display) != nullptr; }));
    clock.advance(2);
    EXPECT_EQ(engine->screenAspect(display), 0.5625);
    EXPECT_TRUE(engine->screenStatuses().empty());

    editLiveFormat([](SceneFormat& content) { content.layout = SceneLayout::camera; });
    EXPECT_FALSE(EngineInternals::screens(*engine).frame(display));
}

// The browser engine takes long to start: a scene of the live tab that holds a page, which a hot key may put on air at any
// moment, starts it a moment after it appears, whereas a page in another tab costs nothing until that tab is chosen.
TEST_F(EngineSources, TheBrowserEngineStartsAheadOfAPageThatAHotKeyMayPutOnAir)
{
    const auto withPage = [](SceneFormat& content) { content.browsers = {BrowserItem{.url = "http://127.0.0.1:9/"}}; };
    startWithTwoTabs([&](AppSettings& record) { withPage(record.scenes[1][record.previewFormat]); });
    clock.advance(5);
    EXPECT_FALSE(WebPage::isEngineRunning());

    engine->updateSettings([&](AppSettings& record) {
        record.scenes.push_back({.group = "talk"});
        withPage(record.scenes.back()[record.previewFormat]);
    });
    EXPECT_FALSE(WebPage::isEngineRunning()) << "not in the middle of the change";
    clock.advance(2.1);
    EXPECT_TRUE(WebPage::isEngineRunning());
}

TEST_F(EngineSources, TheClapMeasurementCountsDownThenSetsTheOffsetOrLeavesIt)
{
    startWithTwoTabs([](AppSettings& record) { record.audioOffsetMs = 50; });
    engine->startSyncCalibration();
    clock.advance(3.01);
    engine->startSyncCalibration();
    EXPECT_EQ(engine->syncCalibrationLeft(), 7);
    EXPECT_TRUE(engine->banner().value().endsWith("… 7 s"));
    clock.advance(7);
    EXPECT_FALSE(engine->syncCalibrationLeft());
    EXPECT_EQ(engine->banner(), "Synchro auto : la caméra n'envoie pas d'image. Réessaie (menu ⌄ à côté de REC).");

    EXPECT_TRUE(calibrate(-0.09).contains("avant le son (90 ms)"));
    EXPECT_EQ(calibrate(0.127),
        "Synchro auto : l'image de la caméra arrive 127 ms après le son (mesuré sur 2 clap(s)). "
        "Le son est maintenant retardé de 130 ms (avant : 50 ms).");
    calibrate(0.5);
    EXPECT_EQ(settings().audioOffsetMs, 400);
}

} // namespace
} // namespace vellmore::test
