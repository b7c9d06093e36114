// What the whole program costs, seen from outside with its window open: launching, sitting idle, and a live against the
// ffmpeg command. It overwrites the settings, so it runs only on a private desktop.
#include "base/AppPaths.h"
#include "common/Figures.h"
#include "model/SettingsStore.h"
#include "soak/Clapper.h"
#include "soak/ProcessUsage.h"
#include "support/studio/Studio.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <benchmark/benchmark.h>

namespace vellmore::test {
namespace {

constexpr QColor stillColour{30, 190, 110};
constexpr int fps = 30;
constexpr double warmUpSeconds = 4;
constexpr double measuredSeconds = 10;

AppSettings stillScene()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(stillColour);
    image.save(AppPaths::overlays() + "/still.png");
    AppSettings settings = Studio::plainSettings();
    SceneFormat& content = settings.scenes[0].horizontal;
    content.showCamera = false;
    content.overlays = {{.file = "still.png", .width = 1, .cover = true}};
    content.texts = {{.text = "Le live commence bientôt"}, {.text = "Merci d’être là", .y = 0.8}};
    return settings;
}

// A column through the middle of the display crosses the program picture.
bool displayShowsStill()
{
    QScreen& display = *QGuiApplication::primaryScreen();
    const QImage column = display.grabWindow(0, display.size().width() / 2, 0, 1, display.size().height()).toImage();
    for (int y = 0; y < column.height(); ++y) {
        // The window's bilinear filter may take a level or two off a flat colour.
        const QColor pixel = column.pixelColor(0, y);
        if (std::abs(pixel.red() - stillColour.red()) + std::abs(pixel.green() - stillColour.green())
                + std::abs(pixel.blue() - stillColour.blue())
            <= 6)
            return true;
    }
    return false;
}

double coresUsedBy(qint64 pid)
{
    const double start = hostSeconds(), before = ProcessUsage::of(pid).cpuSeconds;
    runFor(measuredSeconds);
    return (ProcessUsage::of(pid).cpuSeconds - before) / (hostSeconds() - start);
}

// CPU time for each second of stream, so that a publisher which falls behind gains nothing.
double coresToPublish(qint64 pid, const RtmpServer& server, const QString& key)
{
    bench::require(waitUntil([&] { return server.recordedSeconds(key) > warmUpSeconds; }));
    const double start = server.recordedSeconds(key);
    const double cpuSeconds = coresUsedBy(pid) * measuredSeconds;
    return cpuSeconds / (server.recordedSeconds(key) - start);
}

void launch(benchmark::State& state)
{
    bench::require(SettingsStore::save(stillScene()));
    std::vector<double> seconds;
    for (auto _ : state) {
        bench::require(waitUntil([] { return !displayShowsStill(); }));
        const double start = hostSeconds();
        const ChildProcess studio(Studio::program(), {});
        bench::require(waitUntil(displayShowsStill));
        seconds.push_back(hostSeconds() - start);
    }
    std::ranges::sort(seconds);
    bench::report("from launch to the first frame on screen, median seconds", seconds[seconds.size() / 2], 1);
}

void idle(benchmark::State& state)
{
    Studio studio(stillScene());
    runFor(warmUpSeconds);
    for (auto _ : state) {
        // 2.3-3.1 % on quiet machines, whose readings go by tenths here; 146 MB with the list of plug-ins read at start.
        bench::report("idle on a still scene at 30 fps, % of a core", 100 * coresUsedBy(studio.process().pid()), 3.5, 3);
        bench::report(
            "idle on a still scene at 30 fps, resident MB", ProcessUsage::of(studio.process().pid()).residentMB, 160, 150);
    }
}

// From the camera and the microphone, to one destination in landscape and maybe another in portrait.
AppSettings liveSettings(const RtmpServer& server, bool inPortraitToo)
{
    AppSettings settings = Studio::plainSettings();
    settings.micSource = ClapperMicrophone::name;
    Studio::addDestination(settings, Platform::twitch, CanvasFormat::horizontal, server.url());
    settings.destination(Platform::twitch).adaptive = false;
    if (inPortraitToo) {
        Studio::addDestination(settings, Platform::tiktok, CanvasFormat::vertical, server.url());
        settings.destination(Platform::tiktok).adaptive = false;
    }
    return settings;
}

double coresOfOurLive(const RtmpServer& server)
{
    const ClapperCamera camera(fps);
    const ClapperMicrophone microphone;
    Studio studio(liveSettings(server, false));
    Studio::perform("live");
    return coresToPublish(studio.process().pid(), server, "twitch");
}

// The share of a process's CPU time, as perf samples it, that is spent neither in x264 nor in the rest of FFmpeg's codecs,
// of which a live from a camera uses only the AAC encoder.
double shareOutsideEncoders(qint64 pid)
{
    const QString samples = scratchFolder() + "/live.perf";
    ChildProcess sampling("perf",
        {"record", "--quiet", "--event", "cpu-clock", "--freq", "499", "--pid", QString::number(pid), "--output", samples, "--",
            "sleep", QString::number(measuredSeconds)});
    bench::require(sampling.wait(measuredSeconds + 30) == 0);
    double encoders = 0;
    for (const QByteArray& line :
        run("perf", {"report", "--input", samples, "--stdio", "--quiet", "--sort", "dso"}).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 2 && fields[0].endsWith('%')
            && (fields[1].startsWith("libx264") || fields[1].startsWith("libavcodec")))
            encoders += fields[0].chopped(1).toDouble();
    }
    bench::require(encoders > 0);
    return 1 - encoders / 100;
}

// From the camera's own pictures, in the camera's own pixel format.
double coresOfFfmpeg(const RtmpServer& server)
{
    QFile raw(scratchFolder() + "/pictures.yuy2");
    bench::require(raw.open(QIODevice::WriteOnly));
    for (const QByteArray& picture : ClapperCamera::pictures())
        raw.write(picture);
    raw.close();
    const ChildProcess ffmpeg("ffmpeg",
        QString("-nostdin -v error -re -stream_loop -1 -f rawvideo -pix_fmt yuyv422 -s 1920x1080 -r 30 -i %1 "
                "-f lavfi -i sine=1000:r=48000 -pix_fmt yuv420p -c:v libx264 -preset veryfast -profile:v high -threads 3 "
                "-g 60 -bf 0 -b:v 6M -maxrate 6M -bufsize 6M -x264-params scenecut=0:force-cfr=1:filler=1 "
                "-c:a aac -aac_coder fast -ac 2 -b:a 160k -f flv %2/theirs")
            .arg(raw.fileName(), server.url())
            .split(' '));
    return coresToPublish(ffmpeg.pid(), server, "theirs");
}

void live(benchmark::State& state)
{
    const RtmpServer server;
    for (auto _ : state) {
        const double ours = state.counters["our_cores"] = coresOfOurLive(server);
        const double theirs = state.counters["ffmpeg_cores"] = coresOfFfmpeg(server);
        bench::report("a 1080p30 live from a camera, times the CPU of the ffmpeg command", ours / theirs, 1.5);
    }
}

void liveInBothFormats(benchmark::State& state)
{
    const RtmpServer server;
    const ClapperCamera camera(fps);
    const ClapperMicrophone microphone;
    Studio studio(liveSettings(server, true));
    Studio::perform("live");
    bench::require(
        waitUntil([&] { return std::min(server.recordedSeconds("twitch"), server.recordedSeconds("tiktok")) > warmUpSeconds; }));
    for (auto _ : state) {
        const qint64 pid = studio.process().pid();
        const double start = hostSeconds(), before = ProcessUsage::of(pid).cpuSeconds;
        const double outside = shareOutsideEncoders(pid);
        state.counters["cores"] = (ProcessUsage::of(pid).cpuSeconds - before) / (hostSeconds() - start);
        // 27-29.5 % on a quiet machine; ARCHITECTURE.md says where the rest goes.
        bench::report("a 1080p30 live from a camera in both formats, % of CPU outside x264 and AAC", 100 * outside, 32, 26);
    }
}

BENCHMARK(launch)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(idle)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(live)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(liveInBothFormats)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace vellmore::test

int main(int count, char** arguments)
{
    if (!qEnvironmentVariableIsSet("PRIVATE_DESKTOP"))
        qFatal("Run it through scripts/bench, or tests/support/private-desktop.");
    benchmark::Initialize(&count, arguments);
    const QGuiApplication application(count, arguments);
    benchmark::RunSpecifiedBenchmarks();
    vellmore::bench::require(!testing::UnitTest::GetInstance()->Failed());
    return vellmore::bench::printFigures();
}
