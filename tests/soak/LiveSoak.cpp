// A long live to three destinations. Every minute, while the scenes change, one destination is cut and then throttled, the
// camera and the microphone are unplugged, a replay is saved and PipeWire restarts. In the calm between two such rounds the
// process is weighed, and the flash is later compared with the beep in what the untouched destination received.
#include "base/AppPaths.h"
#include "base/Files.h"
#include "e2e/Studio.h"
#include "soak/Clapper.h"
#include "soak/ProcessUsage.h"
#include "support/MediaProbe.h"

#include <csignal>
#include <ranges>

namespace vellmore::test {
namespace {

const QString untouched = "twitch";
const QString troubled = "youtube";
const QString portrait = "tiktok";
constexpr int calmSeconds = 12;
constexpr int excerptSeconds = 7;

constexpr double mostLostPercent = 0.1;
constexpr double largestOffsetMs = 40;
// A sample may catch a passing thread or connection, and pools and queues breathe.
constexpr double memoryLeeway = 1.1;
constexpr int countLeeway = 4;

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values.empty() ? NAN : values[values.size() / 2];
}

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
std::vector<StudioScene> scenes()
{
    run("ffmpeg",
        {"-f", "lavfi", "-i", "testsrc=s=1280x720:r=30:d=2", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
            AppPaths::overlays() + "/loop.mp4"});
    StudioScene screen = StudioScene::make("Écran", SceneLayout::pip);
    StudioScene media = StudioScene::make("Vidéo", SceneLayout::camera);
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        screen[format].screenSource = ScreenSource::display(0);
        media[format].overlays = {{.file = "loop.mp4"}};
        media[format].browsers = {{.url = Studio::address("state"), .box = {0.6, 0.6, 0.3, 0.3}}};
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
        made.scenes = scenes();
        made.activeSceneID = made.scenes[0].id;
        made.micSource = ClapperMicrophone::name;
        Studio::addDestination(made, Platform::twitch, CanvasFormat::horizontal, server.url());
        Studio::addDestination(made, Platform::youtube, CanvasFormat::horizontal, link.url());
        Studio::addDestination(made, Platform::tiktok, CanvasFormat::vertical, server.url());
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

    void troubleTheNetwork()
    {
        server.drop(troubled);
        switchScenes(2);
        link.limit(800);
        switchScenes(3);
        link.limit(0);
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
        for (const QString& key : {untouched, troubled, portrait})
            EXPECT_TRUE(server.isPublishing(key)) << key;
        const Studio::Timings timings = Studio::timingsSince(std::exchange(m_roundBegan, QDateTime::currentDateTimeUtc()));
        std::printf("minute %2zu: %4.0f s on air, %4.0f MB, %3d threads, %3d descriptors, %5.0f s of CPU; longest turn %3.0f ms,"
                    " stall %3.0f ms\n",
            calms.size() - 1, calm.end, calm.usage.residentMB, calm.usage.threads, calm.usage.descriptors, calm.usage.cpuSeconds,
            timings.mainTurnMs, timings.renderGapMs);
        std::fflush(stdout);
    }

    void judgeTimings(const QDateTime& onAir) const
    {
        EXPECT_LT(Studio::printTimingsSince(onAir).mainTurnMs, Studio::longestMainTurnMs);
    }

    void judgeFrames(const QString& stream) const
    {
        const std::vector<PacketInfo> pictures = packetsOf(stream);
        const double due = std::round((pictures.back().time - pictures.front().time) * fps) + 1;
        const double lost = std::max(0.0, due - double(pictures.size()));
        std::printf("frames lost: %.0f of %.0f, %.3f %% (goal: under %g)\n", lost, due, 100 * lost / due, mostLostPercent);
        printLongestGaps("pictures", pictures);
        printLongestGaps("sound packets", packetsOf(stream, "a:0"));
        EXPECT_LT(100 * lost / due, mostLostPercent);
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
    RtmpServer server;
    SlowLink link{server.port()};
    std::optional<ClapperCamera> camera{fps};
    std::optional<ClapperMicrophone> microphone{std::in_place};
    std::vector<Calm> calms;

private:
    MediaServices m_services;
    int m_switches = 0;
    QDateTime m_roundBegan = QDateTime::currentDateTimeUtc();
};

} // namespace

TEST_F(Live, SurvivesWhatGoesWrongAroundIt)
{
    Studio studio(settings());
    const qint64 pid = studio.process().pid();
    const QDateTime onAir = QDateTime::currentDateTimeUtc();
    Studio::perform("live");
    Studio::perform("replay");
    ASSERT_TRUE(waitUntil([&] { return server.recordedSeconds(untouched) > 1; }));
    stayCalm(pid);
    for (int minute = 0; minute < minutes; ++minute) {
        saveReplay();
        troubleTheNetwork();
        replugDevices();
        restartPipeWire();
        ASSERT_TRUE(studio.process().isRunning());
        stayCalm(pid);
        EXPECT_FALSE(Studio::movies("Replay*").isEmpty());
    }
    EXPECT_EQ(studio.quit(), 0);

    std::printf("connections: %lld untouched, %lld in portrait, %lld troubled\n", server.recordings(untouched).size(),
        server.recordings(portrait).size(), server.recordings(troubled).size());
    EXPECT_EQ(server.recordings(untouched).size(), 1);
    EXPECT_EQ(server.recordings(portrait).size(), 1);
    EXPECT_GT(server.recordings(troubled).size(), minutes);
    judgeFrames(server.recordings(untouched).first());
    judgeOffsets(server.recordings(untouched).first());
    judgeGrowth();
    judgeTimings(onAir);
}

} // namespace vellmore::test
