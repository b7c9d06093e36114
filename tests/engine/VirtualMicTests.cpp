// The virtual microphone through the engine: installing it, what other programs hear from it, and the check that the
// vertical studio listens to it.
#include "audio/AppNames.h"
#include "audio/AudioDriverInstaller.h"
#include "base/Files.h"
#include "recording/CameraExtensionInstaller.h"
#include "recording/VirtualCamera.h"
#include "recording/VirtualMic.h"
#include "support/EngineFixture.h"
#include "support/EngineInternals.h"
#include "support/InstalledCamera.h"
#include "support/MediaProbe.h"
#include "support/Signals.h"

#include <csignal>

namespace vellmore::test {
namespace {

const QString installedText = "Micro « Vellmore Live Audio » installé. Dans TikTok LIVE Studio, choisis-le comme micro : il "
                              "reçoit le son de ton live, ton logiciel de musique et ses effets compris.";

class EngineVirtualMic : public EngineFixture {
protected:
    // Real time passes for PipeWire, and the engine's clock with it.
    [[nodiscard]] bool alertBecomes(const QString& text)
    {
        return waitUntil([&] {
            runFor(0.02);
            clock.advance(0.1);
            return engine->alert() == text;
        });
    }

    void install()
    {
        dialogs.button = 0;
        engine->installVirtualMic();
        ASSERT_TRUE(alertBecomes(installedText));
        engine->alert = std::nullopt;
    }

    static std::unique_ptr<ChildProcess> record(const QString& path)
    {
        return std::make_unique<ChildProcess>(
            "pw-record", QStringList{"--target", QString::fromStdString(VirtualMic::deviceUID), "--format", "f32", path});
    }
};

struct Gap {
    std::size_t length = 0;
    std::size_t end = 0; // the sample after it
};

// The longest run of silent samples between the first and the last that sound.
Gap longestGap(const std::vector<float>& samples)
{
    const auto sounds = [](float sample) { return std::abs(sample) > 0.01f; };
    const auto first = std::ranges::find_if(samples, sounds);
    const auto last = std::ranges::find_if(samples.rbegin(), samples.rend(), sounds).base();
    Gap longest;
    std::size_t run = 0;
    for (auto sample = first; sample < last; ++sample) {
        run = std::abs(*sample) < 1e-4f ? run + 1 : 0;
        if (run > longest.length)
            longest = {run, std::size_t(sample - samples.begin()) + 1};
    }
    return longest;
}

TEST_F(EngineVirtualMic, AnotherProgramHearsTheProgramWithoutGaps)
{
    const auto singer = singIntoMic(1000, 0.2);
    start([](AppSettings& s) { s.micSource = "mic"; });
    install();
    engine->startVirtualMicrophone();
    ASSERT_TRUE(EngineInternals::virtualMic(*engine).isRunning());

    const QString path = scratchFolder() + "/heard.wav";
    const double recordedFrom = hostSeconds();
    const auto reader = record(path);
    ASSERT_TRUE(waitUntil([] { return VirtualMic::isBeingRead(); }));
    runFor(4);
    reader->signal(SIGINT);
    reader->wait();
    EXPECT_EQ(reader->errors(), "");

    const std::vector<float> heard = decodeSound(path);
    ASSERT_GT(heard.size(), std::size_t(3 * soundRate));
    // The time on the monotonic clock tells a stall of the machine itself, seen by other programs, from one of ours.
    const Gap gap = longestGap(heard);
    EXPECT_LT(gap.length, 3u) << "ending " << QString::number(double(gap.end) / soundRate, 'f', 3).toStdString()
                              << " s into the recording, which started some "
                              << QString::number(recordedFrom, 'f', 3).toStdString() << " s into the monotonic clock";
    const std::span tail = std::span(heard).last(2 * soundRate);
    EXPECT_NEAR(toneLevel(tail, 1000), 0.2, 0.04);
}

TEST_F(EngineVirtualMic, InstallingAndUninstallingAskFirstAndWaitForTheRecordingToEnd)
{
    start();
    engine->startRecording();
    ASSERT_TRUE(engine->isRecording());
    engine->installVirtualMic();
    EXPECT_EQ(engine->alert(), "Installe le micro virtuel hors live et hors enregistrement.");
    engine->uninstallVirtualDevices();
    EXPECT_EQ(engine->alert(), "Désinstalle la caméra et le micro hors live et hors enregistrement.");
    EXPECT_TRUE(dialogs.questions.empty());
    bool isWhole = false;
    engine->stopRecording([&] { isWhole = true; });
    ASSERT_TRUE(waitUntil([&] { return isWhole; }, 120));
    engine->alert = std::nullopt;

    dialogs.button = 1;
    engine->installVirtualMic();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].message, "Installer le micro « Vellmore Live Audio » ?");
    EXPECT_EQ(dialogs.questions[0].informativeText,
        "Il s'ajoute à ta configuration de PipeWire et apparaît aussitôt parmi les micros de tes applications, sans mot "
        "de passe ni coupure du son.");
    EXPECT_EQ(dialogs.questions[0].buttons, QStringList({"Installer", "Annuler"}));
    runFor(0.3);
    EXPECT_FALSE(VirtualMic::isInstalled());
    EXPECT_TRUE(AudioDriverInstaller::needsInstall());

    install();
    EXPECT_TRUE(VirtualMic::isInstalled());
    EXPECT_FALSE(AudioDriverInstaller::needsInstall());

    dialogs.button = 1;
    engine->uninstallVirtualDevices();
    runFor(0.3);
    EXPECT_TRUE(VirtualMic::isInstalled());
    // The camera's entry goes too, although its program does not run now.
    const QString cameraEntry = CameraExtensionInstaller::shared().entryPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cameraEntry).path()));
    ASSERT_FALSE(writeFileAtomically(cameraEntry, "[Desktop Entry]\nExec=VellmoreCamera\n"));
    ASSERT_EQ(CameraExtensionInstaller::runningProgram(), 0);
    dialogs.button = 0;
    engine->uninstallVirtualDevices();
    EXPECT_EQ(dialogs.questions.back().message, "Désinstaller la caméra et le micro Vellmore ?");
    EXPECT_EQ(dialogs.questions.back().buttons, QStringList({"Désinstaller", "Annuler"}));
    ASSERT_TRUE(alertBecomes("Caméra et micro Vellmore retirés de cet ordinateur."));
    EXPECT_FALSE(VirtualMic::isInstalled());
    EXPECT_FALSE(QFile::exists(AudioDriverInstaller::dropInPath()));
    EXPECT_FALSE(QFile::exists(cameraEntry));
}

TEST_F(EngineVirtualMic, WarnsOncePerStartWhileTheVerticalStudioRunsWithoutListening)
{
    const QString program = copyOfProgram("/usr/bin/sleep", "tiktok live studio.exe");
    ASSERT_FALSE(program.isEmpty());
    const ChildProcess studio(program, {"600"});
    ASSERT_TRUE(waitUntil([] { return AppNames::isRunning("com.tiktok.livestudio.desktop"); }));
    start();
    install();
    const QString warning = "TikTok LIVE Studio n'écoute pas le micro « Vellmore Live Audio » : choisis-le comme micro "
                            "dans TikTok pour qu'on entende ton logiciel de musique et tes effets.";

    engine->startVirtualMicrophone();
    clock.advance(9.9);
    EXPECT_FALSE(engine->alert());
    clock.advance(0.1);
    EXPECT_EQ(engine->alert(), warning);
    engine->alert = std::nullopt;
    clock.advance(30);
    EXPECT_FALSE(engine->alert()) << "once per start";

    engine->stopVirtualMicrophone();
    engine->startVirtualMicrophone();
    auto reader = record(scratchFolder() + "/heard.wav");
    ASSERT_TRUE(waitUntil([] { return VirtualMic::isBeingRead(); }));
    clock.advance(10);
    EXPECT_FALSE(engine->alert()) << "the studio listens";
    reader.reset();
    ASSERT_TRUE(waitUntil([] { return !VirtualMic::isBeingRead(); }));
    clock.advance(10);
    EXPECT_EQ(engine->alert(), warning);

    engine->alert = std::nullopt;
    engine->stopVirtualMicrophone();
    EXPECT_FALSE(EngineInternals::virtualMic(*engine).isRunning());
    engine->startVirtualMicrophone();
    engine->stopVirtualMicrophone();
    clock.advance(20);
    EXPECT_FALSE(engine->alert()) << "no check once stopped";
}

TEST_F(EngineVirtualMic, GoesOnAndOffWithTheVirtualCameraAndIsRemovedWithIt)
{
    InstalledCameraProgram program;
    ASSERT_TRUE(program.isReady());
    start();
    install();

    engine->setVirtualCamera(true);
    ASSERT_TRUE(engine->isVirtualCameraOn());
    EXPECT_TRUE(EngineInternals::virtualMic(*engine).isRunning());
    engine->setVirtualCamera(false);
    EXPECT_FALSE(EngineInternals::virtualMic(*engine).isRunning());

    engine->setVirtualCamera(true);
    dialogs.button = 0;
    engine->uninstallVirtualDevices();
    EXPECT_FALSE(engine->isVirtualCameraOn());
    EXPECT_FALSE(EngineInternals::virtualMic(*engine).isRunning());
    EXPECT_TRUE(alertBecomes("Caméra et micro Vellmore retirés de cet ordinateur."));
    EXPECT_FALSE(VirtualMic::isInstalled());
    EXPECT_TRUE(waitUntil([] { return CameraExtensionInstaller::runningProgram() == 0; }));
    EXPECT_NE(VirtualCamera::deviceName(), VirtualCamera::ownDeviceName);
}

} // namespace
} // namespace vellmore::test
