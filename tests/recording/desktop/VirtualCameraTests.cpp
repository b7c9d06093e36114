// The studio's virtual camera and the installer of the camera program, on the private desktop with real viewers.
#include "base/Text.h"
#include "platform/devices/FrameWire.h"
#include "recording/CameraExtensionInstaller.h"
#include "recording/VirtualCamera.h"
#include "support/CameraViewer.h"
#include "support/Pictures.h"

#include <QDir>
#include <QFile>

#include <csignal>

namespace vellmore::test {
namespace {

using Kind = VirtualCamera::State::Kind;

constexpr QRgb red = 0xffe01010;
constexpr QRgb blue = 0xff1020e0;
const QSize landscape(1920, 1080);

class VirtualCameraTest : public testing::Test {
protected:
    ~VirtualCameraTest() override
    {
        // Stops a program that it started.
        EXPECT_TRUE(waitUntil([&] { return !installer.isPending(); }));
        installer.deactivate();
        EXPECT_TRUE(waitUntil([&] { return !installer.isPending(); }));
    }

    void writeStaleEntry()
    {
        ASSERT_TRUE(QDir().mkpath(installer.paths().autostartFolder));
        QFile stale(installer.entryPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("[Desktop Entry]\nExec=/old/VellmoreCamera\n");
    }

    [[nodiscard]] bool isTold()
    {
        return waitUntil([&] { return !statuses.empty() && !installer.isPending(); });
    }
    void listen()
    {
        installer.onStatus = [&](std::optional<QString> text) { statuses.push_back(std::move(text)); };
    }
    using Statuses = std::vector<std::optional<QString>>;

    static std::optional<QString> entry(const CameraExtensionInstaller& from)
    {
        QFile file(from.entryPath());
        return file.open(QIODevice::ReadOnly) ? std::optional(QString::fromUtf8(file.readAll())) : std::nullopt;
    }

    // Sends the frame while waiting, as the render loop would.
    bool feedUntil(VirtualCamera& camera, const Frame& frame, const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            camera.send(frame);
            return condition();
        });
    }

    CameraExtensionInstaller installer{{.program = CameraProgram::path(),
        .sender = QCoreApplication::applicationFilePath(),
        .autostartFolder = scratchFolder() + "/autostart"}};
    std::vector<std::optional<QString>> statuses;
    VirtualCamera camera{{.installer = &installer}};
};

TEST_F(VirtualCameraTest, FeedsTheCameraProgramWhileOnAndOnlyThen)
{
    CameraProgram program;
    ASSERT_TRUE(waitUntil([&] { return program.isReady(); }));
    CameraViewer viewer(landscape, 30, scratchFolder());
    const Frame frame = twoColourFrame(landscape, red, blue);
    camera.send(frame); // before start: dropped

    EXPECT_EQ(camera.start(), VirtualCamera::State{Kind::on});
    EXPECT_FALSE(camera.usesOBS());
    EXPECT_EQ(camera.start(), VirtualCamera::State{Kind::on}); // nothing opened twice
    EXPECT_TRUE(feedUntil(camera, frame, [&] { return shows(viewer.latest(), 100, 540, red); }));
    EXPECT_EQ(program.errors().count("Vellmore Live connected"), 1);
    EXPECT_EQ(VirtualCamera::deviceName(), VirtualCamera::ownDeviceName);

    camera.stop();
    EXPECT_EQ(camera.state(), VirtualCamera::State{Kind::off});
    EXPECT_TRUE(feedUntil(camera, frame, [&] { return shows(viewer.latest(), 10, 10, 0xff0b0b0b, 2); }));
    camera.stop();
    EXPECT_EQ(camera.state(), VirtualCamera::State{Kind::off});
}

TEST_F(VirtualCameraTest, SurvivesTheCameraProgramAndFindsItsNextRun)
{
    std::optional<CameraProgram> program(std::in_place);
    ASSERT_TRUE(waitUntil([&] { return program->isReady(); }));
    ASSERT_EQ(camera.start().kind, Kind::on);
    const Frame frame = twoColourFrame(landscape, red, blue);
    program->signal(SIGKILL);
    ASSERT_EQ(program->wait(), -1);
    for (int i = 0; i < 100; ++i)
        camera.send(frame); // into nothing, without a fault or a wait
    program.reset();
    program.emplace();
    ASSERT_TRUE(waitUntil([&] { return program->isReady(); }));
    CameraViewer viewer(landscape, 30, scratchFolder());
    EXPECT_TRUE(feedUntil(camera, frame, [&] { return shows(viewer.latest(), 1800, 540, blue); }));
    EXPECT_EQ(camera.state().kind, Kind::on);
}

TEST_F(VirtualCameraTest, WithoutACameraInstallsTheProgramAndSaysSoOnceItAnswers)
{
    listen();
    const VirtualCamera::State first = camera.start();
    EXPECT_EQ(first.kind, Kind::unavailable);
    EXPECT_FALSE(first.reason.contains("macOS"));
    EXPECT_TRUE(installer.isPending());
    EXPECT_EQ(statuses, Statuses{}) << "told once the program answers";
    const std::optional<QString> written = entry(installer);
    ASSERT_TRUE(written);
    EXPECT_TRUE(
        written->contains("Exec=\"" + CameraProgram::path() + "\" --sender \"" + QCoreApplication::applicationFilePath()));
    ASSERT_TRUE(isTold());
    EXPECT_EQ(statuses, Statuses{std::nullopt});
    const int running = CameraExtensionInstaller::runningProgram();
    ASSERT_NE(running, 0);
    EXPECT_EQ(camera.start().kind, Kind::on);

    // Activating again changes nothing; an entry of another copy is replaced, and so is the program.
    statuses.clear();
    installer.activate();
    EXPECT_EQ(statuses, Statuses{std::nullopt});
    EXPECT_EQ(CameraExtensionInstaller::runningProgram(), running);
    writeStaleEntry();
    statuses.clear();
    installer.activate();
    EXPECT_EQ(entry(installer), written);
    ASSERT_TRUE(isTold());
    EXPECT_EQ(statuses, Statuses{std::nullopt});
    EXPECT_NE(CameraExtensionInstaller::runningProgram(), running);
    EXPECT_NE(CameraExtensionInstaller::runningProgram(), 0);

    camera.stop();
    statuses.clear();
    installer.deactivate();
    EXPECT_FALSE(entry(installer));
    ASSERT_TRUE(isTold());
    EXPECT_EQ(CameraExtensionInstaller::runningProgram(), 0);
    EXPECT_EQ(statuses, Statuses{std::nullopt});
}

// A frozen program ignores the request to stop: it is killed, and the studio goes on meanwhile.
TEST_F(VirtualCameraTest, ACopyThatWillNotStopIsEndedWhileTheStudioGoesOn)
{
    CameraProgram frozen;
    ASSERT_TRUE(waitUntil([&] { return frozen.isReady(); }));
    writeStaleEntry();
    frozen.signal(SIGSTOP);
    listen();
    installer.activate();
    EXPECT_TRUE(installer.isPending());
    EXPECT_EQ(statuses, Statuses{});
    ASSERT_TRUE(isTold());
    EXPECT_EQ(statuses, Statuses{std::nullopt});
    EXPECT_EQ(frozen.wait(), -1);
    const int replacement = CameraExtensionInstaller::runningProgram();
    ASSERT_NE(replacement, 0);
    EXPECT_NE(replacement, frozen.pid());

    kill(replacement, SIGSTOP);
    statuses.clear();
    installer.deactivate();
    EXPECT_FALSE(entry(installer));
    EXPECT_EQ(statuses, Statuses{});
    ASSERT_TRUE(isTold());
    EXPECT_EQ(statuses, Statuses{std::nullopt});
    EXPECT_EQ(CameraExtensionInstaller::runningProgram(), 0);
}

TEST_F(VirtualCameraTest, SaysWhatIsMissingWhenNoCameraCanBeHad)
{
    const QString classFolder = scratchFolder();
    CameraExtensionInstaller absent({.program = "/no/VellmoreCamera", .sender = {}, .autostartFolder = scratchFolder()});
    VirtualCamera unbundled({.installer = &absent, .videoClassFolder = classFolder.toStdString()});
    EXPECT_EQ(unbundled.start(),
        VirtualCamera::State::unavailable(L("Caméra virtuelle introuvable : installe OBS (gratuit) une "
                                            "fois et lance sa caméra virtuelle une fois pour l'activer.")));
    EXPECT_FALSE(entry(absent));
    EXPECT_EQ(VirtualCamera::deviceName(), VirtualCamera::obsDeviceName);

    // The outside camera's loopback device is listed, but this machine has no such device to open.
    ASSERT_TRUE(QDir().mkpath(classFolder + "/video9"));
    QFile name(classFolder + "/video9/name");
    ASSERT_TRUE(name.open(QIODevice::WriteOnly));
    name.write("OBS Virtual Camera\n");
    name.close();
    const VirtualCamera::State state = unbundled.start();
    EXPECT_EQ(state.kind, Kind::unavailable);
    EXPECT_TRUE(state.reason.startsWith("La caméra virtuelle refuse la connexion (code 2).")) << state.reason;
    EXPECT_TRUE(unbundled.usesOBS());
}

TEST(Pillarbox, FitsAPortraitFrameBetweenBlackBars)
{
    const Frame boxed = VirtualCamera::pillarbox(twoColourFrame({1080, 1920}, red, blue));
    ASSERT_EQ(boxed->size(), landscape);
    EXPECT_TRUE(shows(boxed, 650, 540, 0xff000000, 0));
    EXPECT_TRUE(shows(boxed, 664, 540, red));
    EXPECT_TRUE(shows(boxed, 1256, 540, blue));
    EXPECT_TRUE(shows(boxed, 1270, 540, 0xff000000, 0));
}

} // namespace
} // namespace vellmore::test
