// What the open main window costs: its share of a core while the picture runs, and the time that a settings change takes to
// reach the screen among a hundred scenes, in CPU time of the main thread, which paints; and the share of a core that the
// whole process adds, since the renderer makes the pictures at the views' sizes.
#include "common/Figures.h"
#include "support/EngineFixture.h"
#include "support/ui/Ui.h"
#include "ui/main-window/MainWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace vellmore::test {
namespace {

double cpuSecondsOf(const std::function<void()>& work, clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
{
    const auto now = [clock] {
        timespec time{};
        clock_gettime(clock, &time);
        return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
    };
    const double start = now();
    work();
    return now() - start;
}

struct Studio final : EngineFixture {
    Studio()
    {
        startInRealTime([](AppSettings& initial) {
            while (initial.scenes.size() < 100)
                initial.scenes.push_back(StudioScene::pause());
            initial.activeSceneID = initial.scenes.back().id;
        });
    }
    ~Studio() override { stop(); }
    void TestBody() override {}
    using EngineFixture::engine;
};

struct Shares {
    double mainThread = 0;
    double process = 0;
};

Shares sharesOfACore()
{
    constexpr int seconds = 5;
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    Shares shares;
    shares.process = cpuSecondsOf([&] { shares.mainThread = cpuSecondsOf([&] { loop.exec(); }); }, CLOCK_PROCESS_CPUTIME_ID);
    return {shares.mainThread / seconds, shares.process / seconds};
}

void openWindow(benchmark::State& state)
{
    Studio studio;
    ui::MainWindow window(*studio.engine);
    window.resize(1920, 1080);
    runFor(1);
    for (auto _ : state) {
        const Shares closed = sharesOfACore();
        present(window);
        const Shares open = sharesOfACore();
        // 2.4-3.0 and 6.8-10.2 on a quiet machine: the process's share is mostly the rasteriser making the view's picture.
        bench::report("the open window at 30 fps, % of a core added", 100 * (open.mainThread - closed.mainThread), 3.5, 3);
        bench::report(
            "the open window at 30 fps, % of a core added to the process", 100 * (open.process - closed.process), 12, 10);
    }
}

void settingsChange(benchmark::State& state)
{
    constexpr int changes = 50;
    constexpr double frameMilliseconds = 33.3;
    Studio studio;
    ui::MainWindow window(*studio.engine);
    present(window);
    const auto rename = [&] {
        for (int change = 0; change < changes; ++change) {
            studio.engine->renameScene(studio.engine->settings().scenes.front().id, QString(1 + change % 9, 'x'));
            settleViews();
        }
    };
    for (auto _ : state)
        bench::report("a settings change reaching the screen among 100 scenes, ms", 1000 * cpuSecondsOf(rename) / changes,
            frameMilliseconds);
}

BENCHMARK(openWindow)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(settingsChange)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vellmore::test

int main(int count, char** arguments)
{
    const QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        qputenv(name, home.path().toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path().toLocal8Bit() + "/no-bus");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    benchmark::Initialize(&count, arguments);
    const QApplication application(count, arguments);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::RunSpecifiedBenchmarks();
    return vellmore::bench::printFigures();
}
