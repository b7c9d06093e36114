// Cameras on a real PipeWire server, plugged, unplugged and frozen.
#include "base/AppPaths.h"
#include "base/Files.h"
#include "base/Log.h"
#include "capture/CameraCapture.h"
#include "support/Pictures.h"
#include "support/TestCamera.h"

#include <csignal>

namespace vellmore::test {
namespace {

constexpr QRgb orange = 0xffc86432;
constexpr QRgb green = 0xff20c040;

class Camera : public testing::Test {
protected:
    Camera()
    {
        m_capture.onState = [this](const std::optional<QString>& problem) { m_state = problem.value_or("works"); };
    }

    testing::AssertionResult comesToShow(QRgb colour)
    {
        if (waitUntil([&] { return m_state == "works" && shows(m_capture.latestFrame(), 639, 359, colour); }))
            return testing::AssertionSuccess();
        return shows(m_capture.latestFrame(), 639, 359, colour) << "; " << m_state;
    }

    bool comesToSay(const char* words)
    {
        return waitUntil([&] { return m_state.contains(words) && !m_capture.latestFrame(); });
    }

    QString m_state;
    CameraCapture m_capture;
};

TEST_F(Camera, ShowsEveryPixelFormatInItsTrueColours)
{
    std::atomic<int> announced = 0;
    m_capture.setOnFrame([&] { announced += m_capture.latestFrame() != nullptr; });
    for (const QString format : {"YUY2", "UYVY", "NV12", "I420", "BGRx", "RGBx", "MJPEG"}) {
        SCOPED_TRACE(format.toStdString());
        const TestCamera device({.name = "Cam " + format, .format = format});
        m_capture.start("Cam" + format, 30);
        EXPECT_TRUE(comesToShow(orange));
        EXPECT_EQ(m_capture.formatInfo(), "640x360 " + format + " 30 i/s");
        m_capture.stop();
        EXPECT_FALSE(m_capture.latestFrame());
        EXPECT_EQ(m_capture.takeFrameCount(), announced.exchange(0));
    }
}

TEST_F(Camera, ComesBackInAnotherSocketAndNeverFallsOnAnotherCamera)
{
    const TestCamera other({.name = "Bedroom", .colour = green});
    std::optional<TestCamera> device(TestCamera::Options{.node = "socket1", .usbVendor = 0x046d});
    m_capture.start("usb:046d:0001:socket1", 30);
    ASSERT_TRUE(comesToShow(orange));
    ASSERT_TRUE(waitUntil([] { return CameraCapture::cameras().size() == 2; }));

    device->signal(SIGKILL);
    ASSERT_TRUE(comesToSay("débranchée"));
    device.emplace(TestCamera::Options{.format = "MJPEG", .node = "socket2", .usbVendor = 0x046d});
    EXPECT_TRUE(comesToShow(orange));
}

TEST_F(Camera, ReportsAStallAndRecovers)
{
    m_capture.start({}, 30);
    ASSERT_TRUE(comesToSay("Aucune caméra"));
    TestCamera device({});
    ASSERT_TRUE(comesToShow(orange));

    device.signal(SIGSTOP);
    EXPECT_TRUE(comesToSay("n'envoie pas d'image"));
    device.signal(SIGCONT);
    EXPECT_TRUE(comesToShow(orange));
}

TEST_F(Camera, ReopensASlowOneWithoutLosingThePicture)
{
    const TestCamera device({.losesFrames = true});
    m_capture.start({}, 30);
    ASSERT_TRUE(comesToShow(orange));
    const auto isStillShown = [&] { return m_capture.latestFrame() != nullptr; };
    ASSERT_TRUE(waitUntil([&] {
        return !isStillShown() || readFile(AppPaths::support() + "/camera-debug.log").value_or("").contains("cadence trop basse");
    }));
    const Frame before = m_capture.latestFrame();
    EXPECT_TRUE(waitUntil([&] { return m_capture.latestFrame() != before; }));
    EXPECT_TRUE(before && isStillShown());
}

TEST_F(Camera, KeepsItsStreamWhenTheSameCameraIsAskedForByAnotherName)
{
    const QString logFile = AppPaths::support() + "/camera-debug.log";
    flushLogs();
    const qsizetype logged = readFile(logFile).value_or("").size();
    const TestCamera device({});
    m_capture.start({}, 30);
    ASSERT_TRUE(comesToShow(orange));
    m_capture.start("Webcam", 30);
    m_capture.takeFrameCount();
    EXPECT_TRUE(waitUntil([&] { return m_capture.takeFrameCount() > 0; }));
    flushLogs();
    const QString log = readFile(logFile).value_or("").mid(logged);
    EXPECT_EQ(log.count("ouverture de"), 1) << log.toStdString();
}

TEST_F(Camera, AsksADeviceWithManyModesForTheOneThatSuitsEachRate)
{
    run("pw-cli",
        {"create-node", "spa-node-factory",
            "{ library.name=videotestsrc/libspa-videotestsrc factory.name=videotestsrc "
            "node.name=flexible media.class=Video/Source media.role=Camera object.linger=true }"});
    for (const int fps : {30, 60, 25}) {
        m_capture.start("flexible", fps);
        const QString expected = QString("1920x1080 UYVY %1 i/s").arg(fps);
        EXPECT_TRUE(waitUntil([&] { return m_capture.formatInfo() == expected && m_capture.takeFrameCount() > 0; }))
            << m_capture.formatInfo() << m_state;
    }
}

TEST_F(Camera, ChoosesTheBuiltInOneOrTheCardAndListsNoVirtualOne)
{
    const TestCamera own({.name = "Vellmore Live Camera"});
    const TestCamera another({.name = "Some Virtual Cam"});
    const TestCamera card({.name = "USB Video", .colour = green, .usbVendor = 0x534d});
    m_capture.start(CameraCapture::anyCaptureCard, 60);
    ASSERT_TRUE(comesToShow(green));

    int connections = 0;
    const CameraHotPlug hotPlug([&](bool oneWasConnected) { connections += oneWasConnected; });
    const TestCamera builtIn({.name = "Integrated Camera"});
    m_capture.start({}, 30);
    EXPECT_TRUE(comesToShow(orange));
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(CameraCapture::cameras().size(), 2u);

    CameraCapture secondSlot;
    secondSlot.start({}, 30);
    EXPECT_TRUE(waitUntil([&] { return bool(shows(secondSlot.latestFrame(), 0, 0, orange)); }));
}

} // namespace
} // namespace vellmore::test
