// What a program picture costs. A unit is CPU time over all threads but those that analyse the camera, against one
// bilinear scaling from 2560×1440 to 1920×1080 measured in turn with it.
#include "base/AppPaths.h"
#include "base/Memory.h"
#include "common/Figures.h"
#include "compositor/Compositor.h"
#include "platform/gfx/Rasteriser.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libyuv/scale_argb.h>

#include <sys/resource.h>

namespace {

using namespace vellmore;

constexpr auto horizontal = CanvasFormat::horizontal;

double cpuSeconds(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

/// The CPU time of this thread and of the rasteriser's.
class RenderClock {
public:
    RenderClock()
    {
        for (const QString& thread : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile name("/proc/self/task/" + thread + "/comm");
            // This is how Linux numbers the CPU clock of a thread.
            if (name.open(QFile::ReadOnly) && name.readAll().startsWith("korvi.raster"))
                m_clocks.push_back(~thread.toInt() * 8 + 6);
        }
    }

    double seconds() const { return std::transform_reduce(m_clocks.begin(), m_clocks.end(), 0.0, std::plus(), cpuSeconds); }

private:
    std::vector<clockid_t> m_clocks{CLOCK_THREAD_CPUTIME_ID};
};

long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Cost {
    double units = 0;
    double p99Milliseconds = 0; // of wall time
    double newPages = 0; // a frame is 2,000, so one that was allocated anew would show
};

class Studio {
public:
    Studio()
    {
        m_compositor.setTransition(TransitionStyle::fade, 2);
        m_inputs.screen = [this](const ScreenSource&) { return m_screen; };
    }

    void show(const StudioScene& scene, const CameraLook& look)
    {
        m_compositor.setLooks(look, {}, {});
        m_compositor.setProgram(scene, false);
    }

    void stopInMidFadeTo(const StudioScene& scene)
    {
        m_compositor.setProgram(scene, true);
        m_now += 1;
    }

    Cost measure(benchmark::State& state, const std::vector<CanvasFormat>& formats)
    {
        // Files are read, and the person found, meanwhile.
        for (const double start = hostSeconds(); hostSeconds() < start + 2;) {
            capture();
            draw(formats);
        }
        const RenderClock clock;
        const long faults = pageFaults();
        double cpu = 0;
        double unit = 0;
        std::vector<double> walls;
        for (auto _ : state) {
            unit += unitSeconds();
            capture();
            const double cpuBefore = clock.seconds();
            const double wallBefore = hostSeconds();
            draw(formats);
            walls.push_back(hostSeconds() - wallBefore);
            cpu += clock.seconds() - cpuBefore;
            state.SetIterationTime(walls.back());
        }
        std::ranges::sort(walls);
        const auto pictures = static_cast<double>(walls.size());
        state.counters["unit_ms"] = 1000 * unit / pictures;
        return {cpu / unit, 1000 * walls[walls.size() * 99 / 100], static_cast<double>(pageFaults() - faults) / pictures};
    }

private:
    void capture()
    {
        const gfx::Picture moved = m_photo.translated({-static_cast<double>(++m_tick % 16), 0});
        m_screen = gfx::render(moved.scaled(5.2), {2560, 1440});
        m_inputs.camera = gfx::render(moved.scaled(4), {1920, 1080});
    }

    void draw(const std::vector<CanvasFormat>& formats)
    {
        for (const CanvasFormat format : formats)
            benchmark::DoNotOptimize(Compositor::makeSampleBuffer(m_compositor.renderProgram(format, m_inputs), format, 0));
    }

    double unitSeconds() const
    {
        const auto scaled = VideoFrame::make(1920, 1080);
        const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        libyuv::ARGBScale(m_screen->data(), m_screen->stride(), 2560, 1440, scaled->data(), scaled->stride(), 1920, 1080,
            libyuv::kFilterBilinear);
        return cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
    }

    std::atomic<double> m_now = 1000;
    Compositor m_compositor{[this] { return m_now.load(); }};
    gfx::Picture m_photo{QImage(PORTRAIT)};
    FrameInputs m_inputs;
    Frame m_screen;
    int m_tick = 0;
};

const CameraLook keyed{.exposure = 0.3, .keyEnabled = true, .lutFile = "builtin:Neon.cube"};

StudioScene sceneWith(SceneLayout layout, const QString& overlay, bool texts)
{
    StudioScene scene;
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        SceneFormat& content = scene[format];
        content.screenSource = ScreenSource::display(0);
        content.applyLayout(layout, format, 0.5625);
        content.showCamera = overlay != "still.png";
        if (!overlay.isEmpty())
            content.overlays = {{.file = overlay, .width = 1, .cover = !content.showCamera}};
        if (texts)
            content.texts = {{.text = "Le live commence bientôt"}, {.text = "Merci d’être là", .y = 0.8, .background = false}};
    }
    return scene;
}

void onePicture(
    benchmark::State& state, const std::string& name, const StudioScene& scene, const CameraLook& look, double limit, double goal)
{
    Studio studio;
    studio.show(scene, look);
    bench::report(name + ", units", studio.measure(state, {horizontal}).units, limit, goal);
}

void bothFormatsInMidFade(benchmark::State& state, const std::string& name)
{
    Studio studio;
    studio.show(sceneWith(SceneLayout::pip, "veil.png", true), keyed);
    studio.stopInMidFadeTo(sceneWith(SceneLayout::pip, "veil.png", true));
    const Cost cost = studio.measure(state, {horizontal, CanvasFormat::vertical});
    bench::report(name + ", 99th percentile in ms", cost.p99Milliseconds, 8.3);
    bench::report(name + ", new memory pages a frame", cost.newPages, 20);
}

void add(const char* name, auto function, auto... arguments)
{
    benchmark::RegisterBenchmark(name, function, name, arguments...)
        ->UseManualTime()
        ->Iterations(300)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int count, char** arguments)
{
    giveLargeBlocksBackWhenFreed(); // as the studio does, so that a frame allocated anew shows in its pages
    const QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&count, arguments);
    const QGuiApplication application(count, arguments);

    QImage veil(1920, 1080, QImage::Format_ARGB32);
    veil.fill(QColor(40, 0, 120, 90));
    veil.save(AppPaths::overlays() + "/veil.png");
    QImage(PORTRAIT).scaled(2560, 1440).save(AppPaths::overlays() + "/still.png");

    add("still image and texts", onePicture, sceneWith(SceneLayout::camera, "still.png", true), CameraLook(), 0.5, 0.5);
    // These two hold 1.8-2.3 and 2.9-3.2 on a quiet machine; ARCHITECTURE.md says what keeps them from their goals.
    add("screen, keyed inset, overlay, texts", onePicture, sceneWith(SceneLayout::pip, "veil.png", true), keyed, 2.6, 1.6);
    add("keyed camera and overlay", onePicture, sceneWith(SceneLayout::camera, "veil.png", false), keyed, 3.5, 2.8);
    add("camera with blur and smoothing", onePicture, sceneWith(SceneLayout::camera, {}, false),
        CameraLook{.background = CameraBackground::blur, .smoothing = 0.7}, 8.0, 8.0);
    add("both formats in mid-fade", bothFormatsInMidFade);
    benchmark::RunSpecifiedBenchmarks();
    return bench::printFigures();
}
