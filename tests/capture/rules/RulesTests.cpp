// What the captures decide without a device: modes, repairs, which window, and the delay of a clap.
#include "capture/CameraCapture.h"
#include "capture/CameraRules.h"
#include "capture/SyncCalibrator.h"
#include "capture/WindowChooser.h"
#include "support/Pictures.h"

#include <random>

namespace vellmore::test {
namespace {

using enum PixelEncoding;

TEST(CameraRules, PicksTheModeThatSuitsTheRate)
{
    const std::vector<VideoMode> webcam = {{yuy2, {640, 480}, 60}, {yuy2, {1920, 1080}, 5}, {yuy2, {1280, 720}, 30},
        {mjpeg, {1600, 1200}, 30}, {mjpeg, {1920, 1080}, 30}, {mjpeg, {1280, 720}, 30}, {mjpeg, {3840, 2160}, 30}};
    const std::vector<VideoMode> card = {{mjpeg, {1920, 1080}, 60}, {nv12, {1920, 1080}, 60000, 1001},
        {nv12, {1920, 1080}, 30000, 1001}, {nv12, {2560, 1440}, 60}};
    EXPECT_EQ(bestCameraMode(webcam, 30).description(), "1920x1080 MJPEG 30 i/s");
    EXPECT_EQ(bestCameraMode(webcam, 60).description(), "1920x1080 MJPEG 30 i/s");
    EXPECT_EQ(bestCameraMode(webcam, 30, true).description(), "1280x720 MJPEG 30 i/s");
    EXPECT_EQ(bestCameraMode(card, 60).description(), "1920x1080 NV12 59.94 i/s");
    EXPECT_EQ(bestCameraMode(card, 25).description(), "1920x1080 NV12 29.97 i/s");
}

TEST(CameraRules, RepairsASlowCameraTwiceAndAlwaysNoticesAStall)
{
    using enum CameraWatchdog::Verdict;
    CameraWatchdog watchdog;
    double now = 0;
    const auto run = [&](int seconds, int framesASecond) {
        std::vector<CameraWatchdog::Verdict> alarms;
        while (seconds-- > 0) {
            if (const auto verdict = watchdog.check(++now, framesASecond, 30); verdict != fine) {
                alarms.push_back(verdict);
                watchdog.cameraOpened(now);
            }
        }
        return alarms;
    };
    EXPECT_TRUE(run(4, 0).empty()) << "slow to start";
    EXPECT_TRUE(run(30, 24).empty());
    EXPECT_TRUE(run(3, 5).empty()) << "a hiccup";
    EXPECT_EQ(run(300, 10), std::vector({tooSlow, tooSlow}));
    EXPECT_TRUE(watchdog.wantsThriftyMode());
    EXPECT_EQ(run(4, 0), std::vector({stalled}));
}

TEST(CameraRules, RecognisesCardsAndModels)
{
    const std::tuple<const char*, const char*, bool> cases[] = {{"capture-card", "", true},
        {"usb:534d:2109:a", "USB Video", true}, {"0x142000000fd90066", "", true}, {"node", "Cam Link 4K", true},
        {"usb:046d:0825:a", "C270", false}, {"usb:0fd9:0078:a", "Elgato Facecam", false}, {"", "", false}};
    for (const auto& [id, name, isCard] : cases)
        EXPECT_EQ(CameraCapture::isCaptureCard(id, name), isCard) << id;
    EXPECT_TRUE(CameraCapture::sameModel("usb:046d:0825:left", "0x14200000046d0825"));
    EXPECT_FALSE(CameraCapture::sameModel("usb:046d:0825:a", "usb:046d:0826:a"));
    EXPECT_FALSE(CameraCapture::sameModel("node", "other"));
}

TEST(RawPicture, HonoursStridesAndMatricesAndRefusesWhatIsCutShort)
{
    const std::vector<std::uint8_t> paddedRed = {63, 102, 63, 240, 0, 0, 0, 0, 63, 102, 63, 240};
    RawPicture picture{.encoding = yuy2, .size = {2, 2}, .planes = {RawPlane{paddedRed, 8}}, .isBT709 = true};
    EXPECT_TRUE(shows(convertRawPicture(picture), 1, 1, 0xffff0000));
    picture.size = {4, 4};
    for (const PixelEncoding encoding : {bgrx, rgbx, yuy2, uyvy, nv12, i420, mjpeg}) {
        picture.encoding = encoding;
        EXPECT_FALSE(convertRawPicture(picture)) << int(encoding);
    }
}

TEST(WindowChooser, TakesALoneWindowButNeverOneThatWasOpenBesideTheChosenOne)
{
    const auto window = [](std::uint32_t handle, const char* title) {
        return DesktopWindow{handle, "writer", title, {800, 600}, 1, true};
    };
    WindowChooser chooser(ScreenSource::window("writer", "Slides"));
    const auto chosen = [&](std::vector<DesktopWindow> windows) {
        return chooser.choose(windows).value_or(DesktopWindow()).handle;
    };
    EXPECT_EQ(chosen({window(1, "Renamed")}), 1u);
    EXPECT_EQ(chosen({window(2, "Diary"), window(1, "Renamed")}), 1u);
    EXPECT_EQ(chosen({window(2, "Diary")}), 0u);
    EXPECT_EQ(chosen({window(2, "Diary"), window(3, "Slides")}), 3u);
}

// Eight seconds of a noisy room, in which two hands meet three times and part again more slowly.
SyncCalibrator::Result measureClip(double delay, int fps, bool isHeard = true, bool isSeen = true)
{
    constexpr double claps[] = {1.51, 3.72, 6.03};
    std::minstd_rand random;
    SyncCalibrator calibrator;
    calibrator.start(true);
    for (int block = 0; block < 800; ++block) {
        const auto sound = AudioBlock::make(480, toHostTicks(block / 100.0));
        for (std::size_t i = 0; i < sound->samples().size(); ++i) {
            double level = 0.01;
            for (const double clap : claps) {
                const double since = block / 100.0 + double(i) / 96000 - clap;
                level += isHeard && since >= 0 ? 0.7 * std::exp(-since * 40) : 0;
            }
            sound->samples()[i] = float(level * std::uniform_real_distribution(-1.0, 1.0)(random));
        }
        calibrator.addAudio(sound, true);
    }
    for (int index = 0; index < 8 * fps; ++index) {
        const double time = double(index) / fps;
        double apart = 1;
        for (const double clap : claps) {
            const double since = time - delay - clap;
            apart = std::min(apart, since < 0 ? -since / 0.2 : std::max(since - 0.12, 0.0) / 0.45);
        }
        const auto frame = VideoFrame::make(192, 108);
        frame->time = toHostTicks(time);
        for (int y = 0; y < 108; ++y) {
            for (int x = 0; x < 192; ++x) {
                const bool isHand = isSeen && y > 40 && y < 70 && std::abs(std::abs(x - 96) - 8 - 45 * apart) < 8;
                std::memset(frame->row(y) + x * 4, (isHand ? 200 : 70) + int(random() % 9), 4);
            }
        }
        calibrator.addPicture(*frame);
    }
    return calibrator.finish();
}

TEST(SyncCalibrator, FindsTheDelayToWithinAFrame)
{
    for (const auto& [delay, fps] : {std::pair(0.0, 30), {0.137, 30}, {0.38, 25}, {0.21, 60}, {-0.1, 30}}) {
        const auto result = measureClip(delay, fps);
        ASSERT_FALSE(result.failure) << delay << *result.failure;
        EXPECT_NEAR(result.delayMs, delay * 1000, 1000.0 / fps);
        EXPECT_EQ(result.claps, 3);
    }
}

TEST(SyncCalibrator, SaysWhatWasMissing)
{
    EXPECT_TRUE(measureClip(0.1, 30, false, true).failure.value().contains("entendu"));
    EXPECT_TRUE(measureClip(0.1, 30, true, false).failure.value().contains("vu à l'image"));
    EXPECT_TRUE(measureClip(0.1, 0).failure.value().contains("caméra"));
}

} // namespace
} // namespace vellmore::test
