// The whole program, from real devices to a real server and real files.
#include "accounts/Keychain.h"
#include "base/AppInfo.h"
#include "base/AppPaths.h"
#include "base/Files.h"
#include "model/SettingsStore.h"
#include "recording/CameraExtensionInstaller.h"
#include "support/CameraViewer.h"
#include "support/MediaProbe.h"
#include "support/Pictures.h"
#include "support/TestCamera.h"
#include "support/studio/Studio.h"

#include <QTemporaryDir>

#include <csignal>

#include <sys/syscall.h>
#include <unistd.h>

namespace vellmore::test {
namespace {

constexpr QColor cameraColour{200, 100, 50};
constexpr QColor screenColour{20, 160, 220};
constexpr int toneHertz = 440;
constexpr double toneAmplitude = 0.25;
constexpr int codecTolerance = 14;

// The newest picture that the server has whole.
QImage latestPicture(const RtmpServer& server, const QString& key)
{
    const double seconds = server.recordedSeconds(key);
    return seconds > 1 ? pictureAt(server.recordings(key).last(), seconds - 0.7) : QImage();
}

// Looks near the top, away from the pointer, where a portrait canvas has its screen.
bool arrives(const RtmpServer& server, const QString& key, QColor colour)
{
    return waitUntil([&] { return showsColour(latestPicture(server, key), 0.4, 0.15, colour, codecTolerance); }, 60);
}

// The loudest quarter of a second: on a busy machine the tone's own player may stumble.
double bestToneLevel(const QString& file)
{
    constexpr std::size_t window = 12000;
    const std::vector<float> sound = decodeSound(file);
    double best = 0;
    for (std::size_t start = 0; start + window <= sound.size(); start += window)
        best = std::max(best, toneLevel(std::span(sound).subspan(start, window), toneHertz));
    return best;
}

QString mainWindow()
{
    return run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Vellmore Live$"}).trimmed();
}

bool hasMainWindow()
{
    return ChildProcess("xdotool", {"search", "--onlyvisible", "--name", "^Vellmore Live$"}).wait() == 0;
}

// Gives the window the keyboard through the window manager, as a click on it would, and waits until the server has given
// it the focus. xdotool's own --sync waits for the manager's _NET_ACTIVE_WINDOW, which may still name the window of the
// studio before: the server hands its id out again to the next program. Keys that xdotool sends for a window without the
// focus go straight to it rather than through the keyboard, and the window manager never sees them.
void activate(const QString& window)
{
    run("xdotool", {"windowactivate", window});
    EXPECT_TRUE(waitUntil([&] { return run("xdotool", {"getwindowfocus", "-f"}).trimmed() == window; })) << window;
}

// Alt+F4 from the keyboard, which the window manager answers by asking the window that has the focus to close.
void closeMainWindow()
{
    activate(mainWindow());
    run("xdotool", {"key", "alt+F4"});
}

} // namespace

TEST(Studio, SendsCameraScreenAndMicrophoneInBothFormats)
{
    const RtmpServer server;
    const TestCamera camera({.colour = cameraColour.rgb()});
    const MicrophoneTone tone(toneHertz, toneAmplitude);
    AppSettings settings = Studio::plainSettings();
    settings.micSource = "mic";
    StudioScene& screenScene = settings.scenes.emplace_back(StudioScene::make("Écran", SceneLayout::pip));
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        screenScene[format].screenSource = ScreenSource::display(0);
        screenScene[format].screenFill = true;
        screenScene[format].screenBox = FrameBox::full();
        screenScene[format].showCamera = false;
    }
    Studio::addDestination(settings, Platform::twitch, CanvasFormat::horizontal, server.url());
    Studio::addDestination(settings, Platform::tiktok, CanvasFormat::vertical, server.url());
    Studio studio(settings);
    QWidget desktop;
    desktop.setPalette(QPalette(screenColour));
    desktop.setWindowFlags(Qt::WindowStaysOnTopHint);
    desktop.showFullScreen();

    const QDateTime onAir = QDateTime::currentDateTimeUtc();
    studio.perform("live");
    for (const char* key : {"twitch", "tiktok"})
        EXPECT_TRUE(arrives(server, key, cameraColour)) << key;
    studio.perform("scene/2");
    for (const char* key : {"twitch", "tiktok"})
        EXPECT_TRUE(arrives(server, key, screenColour)) << key;
    // Measured, not judged: the machine may be busy.
    EXPECT_TRUE(waitUntil([&] { return !std::isnan(Studio::timingsSince(onAir).mainTurnMs); }, 15));
    Studio::printTimingsSince(onAir);
    EXPECT_EQ(studio.quit(), 0);

    for (const auto& [key, size] : std::map<QString, QSize>{{"twitch", {1920, 1080}}, {"tiktok", {1080, 1920}}}) {
        ASSERT_EQ(server.recordings(key).size(), 1) << key;
        EXPECT_EQ(lastPicture(server.recordings(key)[0]).size(), size);
        EXPECT_NEAR(bestToneLevel(server.recordings(key)[0]), toneAmplitude, 0.03) << key;
    }
    for (const char* leftOver : {"/live-session.json", "/session-ouverte"})
        EXPECT_FALSE(QFile::exists(AppPaths::support() + leftOver)) << leftOver;
    EXPECT_EQ(SettingsStore::load().activeSceneID, settings.scenes[1].id);
}

TEST(Studio, RecordsSavesAReplayAndFinishesItsFilesWhenToldToEnd)
{
    const TestCamera camera({.colour = cameraColour.rgb()});
    const MicrophoneTone tone(toneHertz, toneAmplitude);
    AppSettings settings = Studio::plainSettings();
    settings.audioSource = "mic";
    Studio studio(settings);
    studio.perform("replay");
    studio.perform("record");
    runFor(6);
    studio.perform("replay");
    EXPECT_TRUE(waitUntil([] { return Studio::movies("*").size() == 3; }));
    EXPECT_EQ(studio.quit(), 0);

    for (const char* name : {"Vellmore Live*16x9", "Replay*16x9", "Clip vertical*9x16"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Studio::movies(name).size(), 1);
        const QString movie = Studio::movies(name)[0];
        EXPECT_EQ(decodingErrors(movie), "");
        EXPECT_TRUE(showsColour(lastPicture(movie), 0.5, 0.5, cameraColour, codecTolerance));
        EXPECT_NEAR(bestToneLevel(movie), toneAmplitude, 0.03);
    }
}

TEST(Studio, ComesBackOnAirAfterBeingKilledAndNeverLacksASoundTrack)
{
    const RtmpServer server;
    AppSettings settings = Studio::plainSettings();
    settings.scenes.push_back(StudioScene::pause());
    Studio::addDestination(settings, Platform::custom, CanvasFormat::horizontal, server.url());
    Studio studio(settings);
    studio.perform("live");
    ASSERT_TRUE(waitUntil([&] { return server.recordedSeconds("custom") > 3; }, 60));
    studio.perform("scene/2");
    // The scene on air is written down on a thread of its own, a moment after the change; a kill before that would bring
    // back the one before.
    ASSERT_TRUE(waitUntil([&] {
        return readFile(AppPaths::support() + "/live-session.json")
            .value_or("")
            .contains(settings.scenes[1].id.toString().toUtf8());
    }));
    studio.process().signal(SIGKILL);
    studio.process().wait();

    ASSERT_TRUE(waitUntil([&] { return server.recordings("custom").size() == 2 && server.recordedSeconds("custom") > 1; }, 90));
    EXPECT_EQ(studio.state()["live"], true);
    EXPECT_EQ(studio.state()["active"], 1);

    const std::vector<PacketInfo> silence = packetsOf(server.recordings("custom")[0], "a:0");
    ASSERT_GT(silence.size(), 90u);
    for (std::size_t index = 1; index < silence.size(); ++index)
        EXPECT_NEAR(silence[index].time - silence[index - 1].time, 1024.0 / 48000, 0.002) << index;
}

TEST(Studio, LeavesADatedBacktraceWhenItDiesOfAFault)
{
    Studio studio(Studio::plainSettings());
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const qint64 pid = studio.process().pid();
    // A fault strikes the thread that makes it. Sent to the whole process, the signal would land on whichever thread the
    // kernel picks, and one waiting in a system call has a stack of three frames: it goes to the main thread.
    syscall(SYS_tgkill, pid, pid, SIGSEGV);
    EXPECT_EQ(studio.process().wait(), -1); // it still dies of the signal
    const QDir folder(AppPaths::supportFolder("Rapports de plantage"));
    const QFileInfoList reports = folder.entryInfoList({"KorviStudio-*.crash"}, QDir::Files);
    ASSERT_EQ(reports.size(), 1) << folder.entryList().join(", ");
    const QString name = reports[0].fileName();
    const QDateTime named = QDateTime::fromString(name.section('-', 1, 4), "yyyy-MM-dd-HHmmss");
    EXPECT_GE(QDateTime(named.date(), named.time(), Qt::UTC), before) << name;
    const QString report = QString::fromUtf8(readFile(reports[0].absoluteFilePath()).value_or(""));
    EXPECT_TRUE(report.contains("Signal : 11 (SIGSEGV)")) << report;
    EXPECT_TRUE(report.contains(QString::number(pid))) << report;
    EXPECT_GT(report.section("Pile d'appels :\n", 1).count('\n'), 3) << report;
}

TEST(Studio, StartsWithoutPipeWireOrKeyringAndSaysWhatIsMissing)
{
    AppSettings settings = Studio::plainSettings();
    settings.destination(Platform::twitch).enabled = true;
    Studio studio(settings,
        {{"PIPEWIRE_RUNTIME_DIR", scratchFolder()}, {"PIPEWIRE_REMOTE", "absent"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}});
    const Studio::Answer answer = studio.request("live");
    EXPECT_EQ(answer.status, 409);
    EXPECT_TRUE(answer.text.contains("trousseau")) << answer.text;
    EXPECT_TRUE(waitUntil([] { return readFile(AppPaths::support() + "/camera-debug.log").value_or("").contains("PipeWire"); }));
    EXPECT_EQ(studio.quit(), 0);
}

// A keyring whose daemon has stopped answering holds up neither the window nor the remote, and the live asked for meanwhile
// starts once it answers.
TEST(Studio, AnswersWhileTheKeyringIsStuckAndGoesLiveOnceItIsRead)
{
    const RtmpServer server;
    AppSettings settings = Studio::plainSettings();
    Studio::addDestination(settings, Platform::twitch, CanvasFormat::horizontal, server.url());
    Keychain::flush();
    const auto keyring = [](int number) {
        kill(readFile(qEnvironmentVariable("PRIVATE_DESKTOP") + "/pid/gnome-keyring-daemon")->trimmed().toInt(), number);
    };
    keyring(SIGSTOP);
    const QDateTime launched = QDateTime::currentDateTimeUtc();
    const double began = hostSeconds();
    Studio studio(settings);
    const double answeredAfter = hostSeconds() - began;
    std::printf("first answer %.2f s after launch, with the keyring stopped\n", answeredAfter);
    const Studio::Answer answer = studio.request("live");
    const bool stillStuck = hostSeconds() - began < 4; // the keyring is given 5 s
    keyring(SIGCONT);
    EXPECT_TRUE(stillStuck) << "the program waited for the keyring";
    EXPECT_EQ(answer.text, "ok");
    EXPECT_TRUE(waitUntil([&] { return studio.state()["live"] == true && server.recordedSeconds("twitch") > 1; }, 60));
    EXPECT_TRUE(waitUntil([&] { return !std::isnan(Studio::timingsSince(launched).mainTurnMs); }, 30));
    Studio::printTimingsSince(launched);
    EXPECT_EQ(studio.quit(), 0);
}

TEST(Studio, OutlivesItsWindowOnlyWhileRecordingAndASecondLaunchBringsItBack)
{
    Studio studio(Studio::plainSettings());
    studio.perform("record");
    closeMainWindow();
    ASSERT_TRUE(waitUntil([] { return !hasMainWindow(); }));
    EXPECT_EQ(studio.state()["recording"], true);

    EXPECT_EQ(ChildProcess(Studio::program(), {}).wait(), 0);
    ASSERT_TRUE(waitUntil(hasMainWindow));
    studio.perform("record");
    closeMainWindow();
    EXPECT_EQ(studio.process().wait(), 0);
}

// The keys that the Window menu shows for its first item, from the only other window of the studio that takes the keyboard.
TEST(Studio, CtrlZeroInTheFullScreenPictureBringsBackTheMainWindow)
{
    Studio studio(Studio::plainSettings());
    studio.perform("fullscreen");
    const QString picture =
        run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Image du live en plein écran$"}).trimmed();
    const auto pressFromPicture = [&] {
        activate(picture);
        run("xdotool", {"key", "ctrl+0"});
        return waitUntil([&] { return hasMainWindow() && run("xdotool", {"getwindowfocus", "-f"}).trimmed() == mainWindow(); });
    };
    run("xdotool", {"windowminimize", "--sync", mainWindow()});
    ASSERT_TRUE(waitUntil([] { return !hasMainWindow(); }));
    EXPECT_TRUE(pressFromPicture()) << "minimised";

    studio.perform("record");
    closeMainWindow();
    ASSERT_TRUE(waitUntil([] { return !hasMainWindow(); }));
    EXPECT_TRUE(pressFromPicture()) << "closed while recording";
    studio.perform("record");
}

// As the package lays it out: the command on the path and the desktop entry name the same program, which runs from there.
TEST(Studio, RunsInstalledUnderItsCommand)
{
    const QTemporaryDir prefix;
    ASSERT_EQ(ChildProcess("cmake", {"--install", programFolder() + "/..", "--prefix", prefix.path()}).wait(), 0);
    const QFileInfo command(prefix.filePath("bin/vellmore-live"));
    EXPECT_EQ(command.symLinkTarget(), prefix.filePath("bin/KorviStudio"));
    const QString entry = readFile(prefix.filePath("share/applications/com.vellmore.live.desktop")).value_or("");
    EXPECT_TRUE(entry.contains("\nExec=vellmore-live\n")) << entry.toStdString();

    const Studio studio(Studio::plainSettings(), {}, {}, command.filePath());
    EXPECT_EQ(QFile::symLinkTarget(QString("/proc/%1/exe").arg(Studio::servingProcess())), command.symLinkTarget());
}

TEST(Studio, InstallsAndFeedsTheVirtualCameraAndOutlivesTheCameraProgram)
{
    const TestCamera camera({.colour = cameraColour.rgb()});
    std::optional<Studio> studio(std::in_place, Studio::plainSettings());
    const QString window = mainWindow();
    run("xdotool", {"windowsize", "--sync", window, "1440", "900"});
    runFor(0.5);
    // The chip of the virtual camera in the full top bar, then its first item: 16:9.
    const auto turnOn = [&] {
        activate(window);
        run("xdotool", {"mousemove", "--window", window, "941", "50", "click", "1"});
        runFor(0.5);
        run("xdotool", {"key", "Down", "Return"});
    };
    // The first time, the camera program is installed, and the camera comes on as soon as the program answers.
    turnOn();
    ASSERT_TRUE(waitUntil([] { return CameraExtensionInstaller::runningProgram() != 0; }));
    EXPECT_TRUE(readFile(QDir::homePath() + "/.config/autostart/com.vellmore.live.camera.desktop").has_value());
    CameraViewer viewer({1920, 1080}, 30, scratchFolder());
    const auto showsCamera = [](CameraViewer& of) { return shows(of.latest(), 960, 540, cameraColour.rgb(), 10); };
    const auto showsCard = [](CameraViewer& of) { return shows(of.latest(), 10, 10, 0xff0b0b0b, 2); };
    EXPECT_TRUE(waitUntil([&] { return showsCamera(viewer); }));

    // The camera program killed and started again: the studio carries on, and finds it.
    kill(CameraExtensionInstaller::runningProgram(), SIGKILL);
    EXPECT_TRUE(waitUntil([] { return CameraExtensionInstaller::runningProgram() == 0; }));
    EXPECT_TRUE(Studio::state().is_object());
    const ChildProcess program(CameraProgram::path(), {});
    ASSERT_TRUE(waitUntil([] { return CameraExtensionInstaller::runningProgram() != 0; }));
    CameraViewer again({1920, 1080}, 30, scratchFolder());
    EXPECT_TRUE(waitUntil([&] { return showsCamera(again); }));

    // The studio killed: the card.
    studio->process().signal(SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return showsCard(again); }));
    studio.reset();
}

} // namespace vellmore::test
