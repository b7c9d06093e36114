// A long live to three destinations: one on this machine, left alone; one far away behind a slow line that loses packets;
// one behind a line that falls to 1 Mbit/s for a minute of each round, during which the scenes change, the camera and the
// microphone are unplugged, a replay is saved and PipeWire restarts. That destination is also cut at the start of each
// round. After each round the process is weighed, in a calm moment during which the narrowed destination must get back to
// its full rate. The flash is later compared with the beep in what the untouched destination received. SOAK_HOG=1 keeps
// half the machine's cores busy meanwhile, and SOAK_LAUNCHER is a command that runs the program, such as setpriv taking a
// right away from it.
#include "base/AppPaths.h"
#include "base/Files.h"
#include "soak/Clapper.h"
#include "soak/ProcessUsage.h"
#include "support/MediaProbe.h"
#include "support/studio/Studio.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <csignal>
#include <cstdlib>
#include <ranges>
#include <thread>

namespace vellmore::test {
namespace {

const QString untouched = "twitch";
const QString troubled = "youtube"; // cut, then narrowed
const QString portrait = "tiktok"; // far away
constexpr int calmSeconds = 12;
constexpr int excerptSeconds = 7;
constexpr FarLine distantLine{.delayMs = 150, .jitterMs = 50, .lossPercent = 2};
constexpr int narrowKbps = 1000;
constexpr double narrowSeconds = 60;
constexpr double fullRateShare = 0.9;
constexpr double rateWindowSeconds = 2;

constexpr double mostLostPercentUnderLoad = 0.1; // none otherwise
constexpr double longestRecoverySeconds = 30;
constexpr double largestOffsetMs = 40;
// A sample may catch a passing thread or connection, and pools and queues breathe.
constexpr double memoryLeeway = 1.1;
constexpr int countLeeway = 4;

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values.empty() ? NAN : values[values.size() / 2];
}

// As a ping would, from the time that a connection takes to open.
double roundTripMs(const RtmpServer& server)
{
    std::vector<double> times;
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTcpSocket socket;
        const double start = hostSeconds();
        socket.connectToHost(server.address(), server.port());
        if (socket.waitForConnected())
            times.push_back(1000 * (hostSeconds() - start));
    }
    return median(times);
}

// Half the machine's cores spinning, as a game or a build beside the live would. It stops by itself after `seconds`.
class CpuHog {
public:
    explicit CpuHog(double seconds)
    {
        const double until = hostSeconds() + seconds;
        for (unsigned count = 0; count < std::max(1U, std::thread::hardware_concurrency() / 2); ++count)
            m_threads.emplace_back([until](const std::stop_token& stop) {
                while (!stop.stop_requested() && hostSeconds() < until) {}
            });
    }

    int size() const { return int(m_threads.size()); }

private:
    std::vector<std::jthread> m_threads;
};

// The private desktop's sound and camera services, stopped and started as an upgrade or a crash would.
class MediaServices {
public:
    void stop()
    {
        if (m_restarted.empty()) {
            for (const char* name : {"pipewire", "wireplumber", "pipewire-pulse"})
                kill(readFile(qEnvironmentVariable("PRIVATE_DESKTOP") + "/pid/" + name)->trimmed().toInt(), SIGTERM);
        }
        m_restarted.clear();
        EXPECT_TRUE(waitUntil([] { return !answers(); }));
    }

    void start()
    {
        m_restarted.emplace_back("pipewire", QStringList());
        EXPECT_TRUE(waitUntil(answers));
        for (const char* name : {"wireplumber", "pipewire-pulse"})
            m_restarted.emplace_back(name, QStringList());
    }

private:
    static bool answers()
    {
        ChildProcess client("pw-cli", {"info", "0"});
        client.wait();
        return client.output().contains("cookie");
    }

    std::deque<ChildProcess> m_restarted;
};

// The camera alone first; then the screen with an inset, animated texts, and a video under a web page.
std::vector<StudioScene> scenes(const QString& page)
{
    run("ffmpeg",
        {"-f", "lavfi", "-i", "testsrc=s=1280x720:r=30:d=2", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
            AppPaths::overlays() + "/loop.mp4"});
    StudioScene screen = StudioScene::make("Écran", SceneLayout::pip);
    StudioScene media = StudioScene::make("Vidéo", SceneLayout::camera);
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        screen[format].screenSource = ScreenSource::display(0);
        media[format].overlays = {{.file = "loop.mp4"}};
        media[format].browsers = {{.url = page, .box = {0.6, 0.6, 0.3, 0.3}}};
    }
    return {StudioScene::make("Caméra", SceneLayout::camera), screen, StudioScene::pause(), media};
}

// How much later than its flash a beep comes, in the seconds of `stream` before `end`. Not a number when either is missing.
double offsetMs(const QString& stream, double end)
{
    const QString excerpt = QDir::tempPath() + "/excerpt.flv";
    run("ffmpeg",
        {"-y", "-ss", QString::number(end - excerptSeconds), "-i", stream, "-t", QString::number(excerptSeconds), "-c", "copy",
            excerpt});
    const std::vector<double> beeps = beepTimes(excerpt);
    std::vector<double> offsets;
    for (const double flash : flashTimes(excerpt)) {
        for (const double beep : beeps) {
            if (std::abs(beep - flash) < 0.5)
                offsets.push_back(1000 * (beep - flash));
        }
    }
    return median(offsets);
}

// The frames that a destination let go because its encoder had fallen a second behind, as the program last logged them.
int droppedBeforeEncoding(Platform platform)
{
    const QRegularExpression entry(platformName(platform) + R"( \d+kbps drop=(\d+))");
    // The last lines may come after the live's end, and name no destination.
    const QStringList lines = QString(readFile(AppPaths::support() + "/video-debug.log").value_or("")).split('\n');
    for (const QString& line : lines | std::views::reverse) {
        if (const QRegularExpressionMatch match = entry.match(line); match.hasMatch())
            return match.captured(1).toInt();
    }
    return -1;
}

void printLongestGaps(const char* between, const std::vector<PacketInfo>& packets)
{
    std::multimap<double, double, std::greater<>> starts;
    for (std::size_t index = 1; index < packets.size(); ++index)
        starts.emplace(packets[index].time - packets[index - 1].time, packets[index - 1].time);
    std::printf("longest gaps between %s:", between);
    for (const auto& [gap, start] : starts | std::views::take(5))
        std::printf(" %.0f ms at %.1f s;", 1000 * gap, start);
    std::printf("\n");
}

class Live : public testing::Test {
protected:
    struct Calm {
        double end = 0; // in the untouched stream
        ProcessUsage usage;
    };

    AppSettings settings() const
    {
        AppSettings made = Studio::plainSettings();
        made.fps = fps;
        made.transition = TransitionStyle::fade;
        made.scenes = scenes(server.statusPage());
        made.activeSceneID = made.scenes[0].id;
        made.micSource = ClapperMicrophone::name;
        Studio::addDestination(made, Platform::twitch, CanvasFormat::horizontal, server.url());
        Studio::addDestination(made, Platform::youtube, CanvasFormat::horizontal, narrowServer.url());
        Studio::addDestination(made, Platform::tiktok, CanvasFormat::vertical, distantServer.url());
        return made;
    }

    // Lets three seconds pass for each, on the next scene.
    void switchScenes(int times)
    {
        for (int count = 0; count < times; ++count) {
            Studio::perform("scene/" + QString::number(1 + ++m_switches % 4));
            runFor(3);
        }
    }

    void cutTheLine()
    {
        narrowServer.drop(troubled);
        switchScenes(2);
    }

    static int fullKbps() { return defaultVideoKbps(Platform::youtube); }
    RtmpServer::Flow troubledFlow() const { return narrowServer.recentPictures(troubled, rateWindowSeconds); }
    // What the encoder is asked for, whatever the number of frames that get through.
    double encoderKbps(const RtmpServer::Flow& flow) const { return flow.pictureBits * fps / 1000; }

    // A minute of a narrow line, during which all else goes wrong too. The adaptive destination must slow down and stay on.
    void narrowTheLine()
    {
        const qsizetype connections = narrowServer.recordings(troubled).size();
        const double until = hostSeconds() + narrowSeconds;
        narrowHost.limit(narrowKbps);
        saveReplay();
        replugDevices();
        restartPipeWire();
        while (hostSeconds() < until - 3)
            switchScenes(1);
        runFor(until - hostSeconds());
        m_narrowed = troubledFlow();
        narrowHost.limit(0);
        // The line cannot carry even the lowest rate, a tenth of the full one: the encoder must be down there, or nearly.
        EXPECT_LT(encoderKbps(m_narrowed), 0.2 * fullKbps());
        EXPECT_EQ(narrowServer.recordings(troubled).size(), connections);
        EXPECT_TRUE(narrowServer.isPublishing(troubled));
    }

    // How long the adaptive destination takes to be back at its full rate, or not a number.
    double awaitFullRate()
    {
        Studio::perform("scene/1");
        const double healed = hostSeconds();
        const double full = fullRateShare * fullKbps();
        while (encoderKbps(troubledFlow()) < full) {
            if (hostSeconds() > healed + 2 * longestRecoverySeconds)
                return NAN;
            runFor(0.25);
        }
        return recoveries.emplace_back(hostSeconds() - healed);
    }

    void replugDevices()
    {
        camera.reset();
        switchScenes(1);
        camera.emplace(fps);
        microphone.reset();
        switchScenes(1);
        microphone.emplace();
        switchScenes(2);
    }

    // The devices are still in use when it goes.
    void restartPipeWire()
    {
        m_services.stop();
        switchScenes(1);
        camera.reset();
        microphone.reset();
        m_services.start();
        camera.emplace(fps);
        microphone.emplace();
        switchScenes(2);
    }

    void saveReplay()
    {
        for (const QString& movie : Studio::movies("*"))
            QFile::remove(movie);
        Studio::perform("replay");
        switchScenes(4);
    }

    void stayCalm(qint64 pid)
    {
        Studio::perform("scene/1");
        runFor(calmSeconds);
        const Calm& calm = calms.emplace_back(Calm{server.recordedSeconds(untouched), ProcessUsage::of(pid)});
        for (const auto& [key, destination] :
            {std::pair{untouched, &server}, {troubled, &narrowServer}, {portrait, &distantServer}})
            EXPECT_TRUE(destination->isPublishing(key)) << key;
        const Studio::Timings timings = Studio::timingsSince(std::exchange(m_roundBegan, QDateTime::currentDateTimeUtc()));
        double machineLoad = NAN;
        getloadavg(&machineLoad, 1);
        std::printf("round %2zu: %4.0f s on air, %4.0f MB, %3d threads, %3d descriptors, %5.0f s of CPU, machine's load %.0f;"
                    " longest turn %3.0f ms, stall %3.0f ms",
            calms.size() - 1, calm.end, calm.usage.residentMB, calm.usage.threads, calm.usage.descriptors, calm.usage.cpuSeconds,
            machineLoad, timings.mainTurnMs, timings.renderGapMs);
        if (calms.size() > 1) {
            const Calm& before = calms.end()[-2];
            // A render loop started anew has a thread of its own.
            const double queued =
                calm.usage.renderQueuedSeconds - std::min(before.usage.renderQueuedSeconds, calm.usage.renderQueuedSeconds);
            std::printf(
                "; render thread kept from a processor %.0f %% of the time", 100 * queued / std::max(1.0, calm.end - before.end));
            std::printf("; narrowed: encoded at %.0f kbps, %.0f kbps and %.0f i/s received; full again after %.1f s",
                encoderKbps(m_narrowed), m_narrowed.kbps, m_narrowed.fps, recoveries.empty() ? NAN : recoveries.back());
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    void judgeTimings(const QDateTime& onAir) const
    {
        EXPECT_LT(Studio::printTimingsSince(onAir).mainTurnMs, Studio::longestMainTurnMs);
    }

    // In percent.
    double framesLost(const char* name, const QString& stream) const
    {
        const std::vector<PacketInfo> pictures = packetsOf(stream);
        const double due = std::round((pictures.back().time - pictures.front().time) * fps) + 1;
        const double lost = std::max(0.0, due - double(pictures.size()));
        std::printf("frames lost %s: %.0f of %.0f, %.3f %%\n", name, lost, due, 100 * lost / due);
        return 100 * lost / due;
    }

    void judgeFrames(const QString& stream) const
    {
        const double mostLost = hog ? mostLostPercentUnderLoad : 0;
        EXPECT_LE(framesLost("on the untouched one", stream), mostLost) << "goal: at most " << mostLost << " %";
        std::printf("of which its encoder, fallen behind, was not given %d; the others were never drawn\n",
            droppedBeforeEncoding(Platform::twitch));
        printLongestGaps("pictures", packetsOf(stream));
        printLongestGaps("sound packets", packetsOf(stream, "a:0"));
    }

    void judgeRecoveries() const
    {
        std::printf("the narrowed one back at its full rate after, in s:");
        for (const double seconds : recoveries)
            std::printf(" %.1f", seconds);
        std::printf(" (goal: within %g each time)\n", longestRecoverySeconds);
        EXPECT_EQ(std::ssize(recoveries), std::ssize(calms) - 1) << "some never came back";
        EXPECT_TRUE(std::ranges::all_of(recoveries, [](double seconds) { return seconds <= longestRecoverySeconds; }));
    }

    void judgeOffsets(const QString& stream) const
    {
        std::vector<double> offsets;
        std::printf("beep after flash, each minute, in ms:");
        for (const Calm& calm : calms)
            std::printf(" %.0f", offsets.emplace_back(offsetMs(stream, calm.end)));
        std::printf("\nat the start %.0f ms, at the end %.0f ms (goal: under %g, and no drift)\n", offsets.front(),
            offsets.back(), largestOffsetMs);
        EXPECT_TRUE(std::ranges::all_of(offsets, [](double offset) { return std::abs(offset) < largestOffsetMs; }));
        // The camera sees a flash up to a frame late.
        EXPECT_NEAR(offsets.front(), offsets.back(), 1.5 * 1000 / fps);
    }

    // The first third of the run is its warm-up; the last is compared with the second.
    void judgeGrowth() const
    {
        const std::span rounds = std::span(calms).subspan(1);
        const std::size_t third = std::max<std::size_t>(1, rounds.size() / 3);
        const std::span early = rounds.subspan(rounds.size() / 3, third);
        const auto compare = [&](const char* name, auto figure, double factor, double addition) {
            const auto typical = [&](std::span<const Calm> some) {
                std::vector<double> values;
                for (const Calm& calm : some)
                    values.push_back(calm.usage.*figure);
                return median(values);
            };
            const double before = typical(early), after = typical(rounds.last(third));
            std::printf("%s: %.0f after the warm-up, %.0f at the end (goal: flat)\n", name, before, after);
            EXPECT_LE(after, before * factor + addition) << name;
        };
        compare("memory in MB", &ProcessUsage::residentMB, memoryLeeway, 0);
        compare("threads", &ProcessUsage::threads, 1, countLeeway);
        compare("descriptors", &ProcessUsage::descriptors, 1, countLeeway);
    }

    const int minutes = std::max(1, qEnvironmentVariableIntValue("SOAK_MINUTES"));
    const int fps = qEnvironmentVariable("SOAK_FPS", "60").toInt();
    const bool hog = qEnvironmentVariableIntValue("SOAK_HOG") != 0;
    RtmpServer server;
    FarHost narrowHost{1};
    RtmpServer narrowServer{&narrowHost};
    FarHost distantHost{2, distantLine};
    RtmpServer distantServer{&distantHost};
    std::optional<ClapperCamera> camera{fps};
    std::optional<ClapperMicrophone> microphone{std::in_place};
    std::vector<Calm> calms;
    std::vector<double> recoveries;

private:
    MediaServices m_services;
    int m_switches = 0;
    RtmpServer::Flow m_narrowed;
    QDateTime m_roundBegan = QDateTime::currentDateTimeUtc();
};

} // namespace

TEST_F(Live, SurvivesWhatGoesWrongAroundIt)
{
    Studio studio(settings(), {}, qEnvironmentVariable("SOAK_LAUNCHER").split(' ', Qt::SkipEmptyParts));
    const qint64 pid = studio.process().pid();
    std::printf("round trip to the far destination: %.0f ms\n", roundTripMs(distantServer));
    const double end = hostSeconds() + 60 * minutes;
    const QDateTime onAir = QDateTime::currentDateTimeUtc();
    Studio::perform("live");
    Studio::perform("replay");
    std::optional<CpuHog> busy;
    if (hog)
        std::printf("%d threads spin beside the live\n", busy.emplace(60 * minutes + 600).size());
    ASSERT_TRUE(waitUntil([&] { return server.recordedSeconds(untouched) > 1; }));
    stayCalm(pid);
    do {
        cutTheLine();
        narrowTheLine();
        ASSERT_TRUE(studio.process().isRunning());
        awaitFullRate();
        stayCalm(pid);
        EXPECT_FALSE(Studio::movies("Replay*").isEmpty());
    } while (hostSeconds() < end);
    busy.reset();
    EXPECT_EQ(studio.quit(), 0);

    const qsizetype rounds = std::ssize(calms) - 1;
    std::printf("connections: %lld untouched, %lld far away in portrait, %lld narrowed\n", server.recordings(untouched).size(),
        distantServer.recordings(portrait).size(), narrowServer.recordings(troubled).size());
    EXPECT_EQ(server.recordings(untouched).size(), 1);
    EXPECT_EQ(distantServer.recordings(portrait).size(), 1);
    EXPECT_GT(narrowServer.recordings(troubled).size(), rounds);
    judgeFrames(server.recordings(untouched).first());
    judgeRecoveries();
    framesLost("far away", distantServer.recordings(portrait).first());
    judgeOffsets(server.recordings(untouched).first());
    judgeGrowth();
    judgeTimings(onAir);
}

} // namespace vellmore::test
