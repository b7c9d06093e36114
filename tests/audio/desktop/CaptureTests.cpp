// Captures and headphones on a real PipeWire, with tones from real clients.
#include "audio/AlbumPlayer.h"
#include "audio/AudioCapture.h"
#include "audio/AudioMixer.h"
#include "audio/VoiceEffects.h"
#include "base/MainThread.h"
#include "platform/devices/AudioPlayback.h"
#include "platform/devices/AudioTap.h"
#include "support/Signals.h"

#include <QLocalSocket>
#include <QStandardPaths>

#include <csignal>
#include <sys/socket.h>

namespace vellmore::test {
namespace {

using Kind = AudioCapture::State::Kind;

struct Capture {
    explicit Capture(const QString& source)
    {
        capture.onBuffer = std::bind_front(&Listener::add, &heard);
        capture.onState = lifetime.onMain([this](const AudioCapture::State& reported) { state = reported; });
        capture.start(source);
    }

    [[nodiscard]] bool becomes(Kind kind)
    {
        return waitUntil([&] { return state.kind == kind; });
    }

    Listener heard;
    AudioCapture::State state;
    Lifetime lifetime;
    AudioCapture capture;
};

// What comes out of the desktop's speakers.
struct Speakers {
    Listener heard;
    pipewire::AudioTap tap{"speakers-probe",
        {.wants = [](const pipewire::Node& node) { return node.name() == "speakers"; },
            .onStatus = [](const auto&) {},
            .onBlock = std::bind_front(&Listener::add, &heard)}};
};

// A mono microphone at another rate, into which somebody speaks at 500 Hz. It makes the sound itself: fed through a
// loopback by a PulseAudio client, it crashed now and then, since the stream with which the client probes formats is
// linked and torn down within moments, and PipeWire 0.3.65's mixer in a loopback that has just started can read that
// link's buffers after they are gone.
std::unique_ptr<ChildProcess> plugInHeadset()
{
    const QString voice = scratchFolder() + "/voice.wav";
    if (!QFile::exists(voice))
        run("ffmpeg", {"-f", "lavfi", "-i", "aevalsrc=0.2*sin(2*PI*500*t):s=16000:d=120", "-c:a", "pcm_s16le", voice});
    auto device = std::make_unique<ChildProcess>("pw-cat",
        QStringList{"--playback", "-P", "{ media.class=Audio/Source node.name=headset node.description=Casque }", voice});
    EXPECT_TRUE(waitUntil([] { return pipewire::Connection::shared().graph()->nodeNamed("headset") != nullptr; }));
    return device;
}

// Runs before any test, since the list of installed applications is remembered.
struct MusicProgramInstalled : testing::Environment {
    void SetUp() override
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QFile entry(folder + "/tracker.desktop");
        ASSERT_TRUE(QDir().mkpath(folder) && entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Tracker 7.3\nExec=tracker\nCategories=AudioVideo;Sequencer;\n");
    }
};
const auto* const musicProgram = testing::AddGlobalTestEnvironment(new MusicProgramInstalled);

TEST(Capture, AnApplicationIsWaitedForHeardAloneAndFollowedThroughARestart)
{
    Speakers speakers;
    const auto bystander = playTone("bystander", 1000, 0.3);
    const auto singer = singIntoMic(1500, 0.3);
    Capture call("app:caller");
    ASSERT_TRUE(call.becomes(Kind::waiting));
    EXPECT_EQ(call.state.text, "Lance l'appel dans Caller");

    for (const char* sink : {"pulsesink", "pipewiresink"}) {
        SCOPED_TRACE(sink);
        auto first = playTone("caller", 400, 0.2, sink);
        auto second = playTone("caller", 700, 0.1);
        ASSERT_TRUE(call.becomes(Kind::running));
        EXPECT_TRUE(call.heard.hears(400, 0.2));
        EXPECT_TRUE(call.heard.hears(700, 0.1, 1));
        EXPECT_TRUE(speakers.heard.hears(400, 0.2)) << "it stays audible";
        EXPECT_TRUE(speakers.heard.hears(1000, 0.3));
        EXPECT_LT(call.heard.amplitude(1000) + call.heard.amplitude(1500), 0.01);

        first.reset();
        second.reset();
        ASSERT_TRUE(call.becomes(Kind::waiting));
        call.heard.forget();
        runFor(0.5);
        EXPECT_LT(call.heard.amplitude(1000) + call.heard.amplitude(1500), 0.01) << "it fell over to another source";
    }
}

TEST(Capture, TheMusicProgramIsHeardThroughJack)
{
    const auto bystander = playTone("bystander", 1000, 0.3, "jackaudiosink");
    Capture logic(logicAudioSource);
    ASSERT_TRUE(logic.becomes(Kind::waiting));
    EXPECT_FALSE(logic.capture.isTappingLogic());

    const auto program = playTone("tracker", 400, 0.2, "jackaudiosink");
    EXPECT_TRUE(logic.heard.hears(400, 0.2, 0));
    EXPECT_TRUE(logic.heard.hears(400, 0.2, 1));
    EXPECT_LT(logic.heard.amplitude(1000), 0.005);
    EXPECT_TRUE(logic.capture.isTappingLogic());
    EXPECT_EQ(logic.capture.tappedProcess(), program->pid());
    logic.capture.stop();
    EXPECT_TRUE(logic.becomes(Kind::stopped));
}

TEST(Capture, AnUnpluggedDeviceIsNotReplacedAndComesBack)
{
    const auto singer = singIntoMic(1500, 0.3);
    const pipewire::AudioPlayback virtualMic({"VellmoreLiveAudio_UID", 0.02, {{"media.class", "Audio/Source"}}});
    Capture headset("headset");
    ASSERT_TRUE(headset.becomes(Kind::waiting));
    for (int round = 0; round < 2; ++round) {
        auto device = plugInHeadset();
        ASSERT_TRUE(headset.becomes(Kind::running));
        EXPECT_EQ(headset.state.text, "Casque");
        EXPECT_EQ(AudioCapture::inputDevices(), (std::vector<AudioDeviceInfo>{{"mic", "mic"}, {"headset", "Casque"}}));
        EXPECT_TRUE(waitUntil([&] { return headset.heard.amplitude(500, 0) > 0.15 && headset.heard.amplitude(500, 1) > 0.15; }));

        device.reset();
        ASSERT_TRUE(headset.becomes(Kind::waiting));
        headset.heard.forget();
        runFor(0.5);
        EXPECT_LT(headset.heard.amplitude(1500), 0.005) << "it fell over to the default microphone";
    }
}

TEST(Headphones, AMonitoredTrackHasItsEffectsButNotItsGainOrMute)
{
    Speakers speakers;
    Listener program;
    AudioMixer mixer;
    mixer.output = std::bind_front(&Listener::add, &program);
    mixer.configureMic(-6.02, false);
    mixer.start();
    AudioCapture mic;
    mic.onBuffer = std::bind_front(&AudioMixer::pushMic, &mixer);
    mic.start("mic");
    const auto singer = singIntoMic(500, 0.2);
    EXPECT_TRUE(program.hears(500, 0.1));
    EXPECT_LT(speakers.heard.amplitude(500), 0.001);

    mixer.setMonitoring(false, true);
    mixer.configureMic(-6.02, true);
    EXPECT_TRUE(program.hears(500, 0));
    EXPECT_TRUE(speakers.heard.hears(500, 0.2));
    mixer.effects(2).setPreset(VoicePreset::robot);
    EXPECT_TRUE(waitUntil([&] { return speakers.heard.amplitude(550) > 0.03; }));
    mixer.setMonitoring(false, false);
    EXPECT_TRUE(speakers.heard.hears(550, 0));
}

TEST(Headphones, TheMusicIsAsLoudThereAsInTheLive)
{
    const QString path = scratchFolder() + "/song.wav";
    run("ffmpeg", {"-f", "lavfi", "-i", "aevalsrc=0.4*sin(2*PI*600*t)|0:d=120:s=8000", path});
    Speakers speakers;
    Listener program;
    AudioMixer mixer;
    mixer.output = std::bind_front(&Listener::add, &program);
    mixer.start();
    AlbumPlayer player;
    player.onBuffer = std::bind_front(&AudioMixer::pushMusic, &mixer);
    player.setTracks({AlbumPlayer::trackFor(path)});
    player.setVolume(0.5, false);
    player.play();
    EXPECT_TRUE(speakers.heard.hears(600, 0.2));
    EXPECT_LT(speakers.heard.amplitude(600, 1), 0.001);
    player.setMonitor(false);
    EXPECT_TRUE(waitUntil([&] { return speakers.heard.amplitude(600) < 0.001; }));
    EXPECT_TRUE(program.hears(600, 0.2));
}

TEST(Sources, AreToldApartByTheirApplication)
{
    const struct {
        const char* source;
        bool voice, soundApp;
    } cases[] = {{"app:com.google.Chrome", true, true}, {"app:firefox-esr", true, true},
        {"app:com.BandLab.Assistant", true, true}, {"app:org.kde.kdenlive", false, true}, {"app:com.hnc.Discord", false, false},
        {"bandlab", false, false}, {"logic", false, false}};
    for (const auto& expected : cases) {
        EXPECT_EQ(AudioCapture::carriesTheVoice(expected.source), expected.voice) << expected.source;
        EXPECT_EQ(AudioCapture::isSoundAppSource(expected.source), expected.soundApp) << expected.source;
    }
    EXPECT_EQ(
        AudioCapture::soundAppSources("app:org.example.Gone").back(), (AudioDeviceInfo{"app:org.example.Gone", "Gone (fermée)"}));
}

// Last, since it leaves the desktop without its sound server.
TEST(Server, CapturesAndPlaybackComeBackAfterARestart)
{
    Capture mic("mic");
    Speakers speakers;
    AudioMixer mixer;
    mixer.setMonitoring(false, true);
    AudioCapture monitored;
    monitored.onBuffer = std::bind_front(&AudioMixer::pushMic, &mixer);
    monitored.start("mic");
    ASSERT_TRUE(mic.becomes(Kind::running));

    ASSERT_TRUE(qEnvironmentVariableIsSet("PRIVATE_DESKTOP"));
    const pid_t server = soundServerProcess();
    ASSERT_GT(server, 1);
    kill(server, SIGKILL);
    ASSERT_TRUE(mic.becomes(Kind::failed));
    EXPECT_TRUE(AudioCapture::inputDevices().empty());

    const ChildProcess pipewire("pipewire", {});
    ASSERT_TRUE(waitUntil([] { return pipewire::Connection::shared().graph()->connected; }));
    const ChildProcess manager("wireplumber", {});
    ASSERT_TRUE(mic.becomes(Kind::running));
    const auto singer = playTone("singer", 500, 0.2, "pipewiresink target-object=mic-feed");
    EXPECT_TRUE(mic.heard.hears(500, 0.2));
    EXPECT_TRUE(speakers.heard.hears(500, 0.2));
}

} // namespace
} // namespace vellmore::test
