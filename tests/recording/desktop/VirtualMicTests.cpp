// The virtual microphone on a real PipeWire: its driver, its feed, and the programs that read it.
#include "audio/AudioDriverInstaller.h"
#include "base/Files.h"
#include "platform/devices/AudioTap.h"
#include "recording/VirtualMic.h"
#include "support/Signals.h"

#include <QLocalSocket>

#include <csignal>
#include <set>
#include <sys/socket.h>
#include <thread>

namespace vellmore::test {
namespace {

using Operation = void (*)(AudioDriverInstaller::Completion, Scheduler&);

std::optional<QString> outcomeOf(Operation operation)
{
    std::optional<std::optional<QString>> outcome;
    operation([&](const std::optional<QString>& error) { outcome = error; }, Scheduler::main());
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(QString("no answer"));
}

const pipewire::Node* device()
{
    static std::shared_ptr<const pipewire::Graph> graph;
    graph = pipewire::Connection::shared().graph();
    return graph->nodeNamed(VirtualMic::deviceUID);
}

// Where the node's outputs go, by node name.
std::multiset<std::string> readersOf(const std::string& name)
{
    const auto graph = pipewire::Connection::shared().graph();
    const pipewire::Node* node = graph->nodeNamed(name);
    std::multiset<std::string> readers;
    for (const pipewire::Link& link : graph->links) {
        const pipewire::Port* from = graph->port(link.outputPort);
        const pipewire::Port* to = graph->port(link.inputPort);
        if (node && from && to && from->node == node->id && graph->node(to->node))
            readers.insert(graph->node(to->node)->name());
    }
    return readers;
}

int nodesNamed(const std::string& name)
{
    const auto graph = pipewire::Connection::shared().graph();
    return int(std::ranges::count(graph->nodes, name, &pipewire::Node::name));
}

// Pushes a tone into the microphone as the mix bus does: a block of 10 ms every 10 ms, on the host clock.
class Bus {
public:
    Bus(VirtualMic& mic, double frequency, double amplitude)
        : m_thread([&mic, frequency, amplitude, start = std::chrono::steady_clock::now()](std::stop_token stop) {
            const Samples sound = tone(frequency, amplitude, 1);
            constexpr int frames = 480;
            for (std::int64_t block = 0; !stop.stop_requested(); ++block) {
                const std::size_t at = std::size_t(block % (soundRate / frames)) * frames * 2;
                mic.push(blockOf(std::span(sound).subspan(at, 2 * frames)));
                std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (block + 1)));
            }
        })
    {
    }

private:
    std::jthread m_thread;
};

TEST(VirtualMicrophone, InstallsAtOnceCarriesTheSoundCountsOnlyOtherReadersAndUninstalls)
{
    VirtualMic mic;
    EXPECT_FALSE(VirtualMic::isInstalled());
    EXPECT_FALSE(VirtualMic::isBeingRead());
    EXPECT_TRUE(AudioDriverInstaller::needsInstall());
    EXPECT_FALSE(mic.start());

    EXPECT_EQ(outcomeOf(AudioDriverInstaller::install), std::nullopt);
    ASSERT_TRUE(device());
    EXPECT_EQ(device()->description(), "Vellmore Live Audio");
    EXPECT_EQ(device()->mediaClass(), "Audio/Source/Virtual");
    EXPECT_EQ(readFile(AudioDriverInstaller::dropInPath()), AudioDriverInstaller::dropIn());
    EXPECT_FALSE(AudioDriverInstaller::needsInstall());
    EXPECT_EQ(outcomeOf(AudioDriverInstaller::install), std::nullopt) << "installing again replaces the drop-in";
    EXPECT_EQ(nodesNamed(VirtualMic::deviceUID), 1);

    EXPECT_TRUE(mic.start());
    EXPECT_TRUE(mic.start());
    EXPECT_TRUE(mic.isRunning());
    ASSERT_TRUE(waitUntil([] { return nodesNamed("vellmore-live-audio-feed") == 1; }));
    const Bus bus(mic, 700, 0.25);

    // The studio's own listening does not count.
    Listener heard;
    const pipewire::AudioTap ownTap("own-probe",
        {.wants = [](const pipewire::Node& node) { return node.name() == VirtualMic::deviceUID; },
            .onStatus = [](const auto&) {},
            .onBlock = std::bind_front(&Listener::add, &heard)});
    EXPECT_TRUE(heard.hears(700, 0.25));
    EXPECT_EQ(readersOf("vellmore-live-audio-feed"), std::multiset<std::string>({VirtualMic::deviceUID, VirtualMic::deviceUID}))
        << "the program is not played anywhere else";
    EXPECT_FALSE(VirtualMic::isBeingRead());

    auto reader = std::make_unique<ChildProcess>(
        "pw-record", QStringList{"--target", QString::fromStdString(VirtualMic::deviceUID), scratchFolder() + "/heard.wav"});
    EXPECT_TRUE(waitUntil([] { return VirtualMic::isBeingRead(); }));
    reader.reset();
    EXPECT_TRUE(waitUntil([] { return !VirtualMic::isBeingRead(); }));

    mic.stop();
    EXPECT_FALSE(mic.isRunning());
    EXPECT_TRUE(waitUntil([] { return nodesNamed("vellmore-live-audio-feed") == 0; }));
    EXPECT_EQ(mic.queue().backlog(), 0) << "sound pushed while stopped is discarded";

    EXPECT_EQ(outcomeOf(AudioDriverInstaller::uninstall), std::nullopt);
    EXPECT_FALSE(device());
    EXPECT_FALSE(QFile::exists(AudioDriverInstaller::dropInPath()));
    EXPECT_TRUE(AudioDriverInstaller::needsInstall());
    EXPECT_FALSE(mic.start());
    EXPECT_EQ(outcomeOf(AudioDriverInstaller::uninstall), std::nullopt) << "nothing left to remove";
}

TEST(VirtualMicrophone, InstallationFailsWhereTheConfigurationCannotBeWritten)
{
    const QString home = scratchFolder();
    QFile blocker(home + "/pipewire");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    qputenv("XDG_CONFIG_HOME", home.toUtf8());
    EXPECT_EQ(outcomeOf(AudioDriverInstaller::install), "Installation impossible.");
    runFor(0.5);
    EXPECT_FALSE(VirtualMic::isInstalled());
}

// Leaves the desktop with a sound server of the test's own.
TEST(VirtualMicrophone, ItsDropInBringsItBackWhenPipeWireStartsAgain)
{
    ASSERT_EQ(outcomeOf(AudioDriverInstaller::install), std::nullopt);
    const pid_t server = soundServerProcess();
    ASSERT_GT(server, 1);
    kill(server, SIGKILL);
    ASSERT_TRUE(waitUntil([] { return !pipewire::Connection::shared().graph()->connected; }));

    const ChildProcess pipewire("pipewire", {});
    const ChildProcess manager("wireplumber", {});
    ASSERT_TRUE(waitUntil([] { return device() != nullptr; }));
    EXPECT_EQ(device()->description(), "Vellmore Live Audio");

    VirtualMic mic;
    EXPECT_TRUE(mic.start());
    EXPECT_EQ(outcomeOf(AudioDriverInstaller::uninstall), std::nullopt);
    EXPECT_FALSE(device());
}

} // namespace
} // namespace vellmore::test
