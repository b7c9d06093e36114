// What the virtual camera costs: the studio's sending, the camera program's serving, and nothing while nobody watches.
// A frame's copy is the unit: each side should spend little more than one on a frame that needs no fitting.
#include "common/OffscreenMain.h"
#include "platform/devices/FrameWire.h"
#include "support/CameraViewer.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace vellmore::test {
namespace {

constexpr QSize fullHd(1920, 1080);
constexpr int fps = 30;

double cpuSecondsOf(qint64 process)
{
    QFile stat(QString("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(')').last().split(' ');
    return double(fields[12].toLongLong() + fields[13].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values.empty() ? 0 : values[values.size() / 2];
}

// Microseconds that one copy of a 1080p frame takes here, from memory that is not in a cache to memory that is not either,
// as the frames of a stream are.
double copyMicroseconds()
{
    std::vector<Frame> from;
    std::vector<std::shared_ptr<VideoFrame>> to;
    for (int i = 0; i < 4; ++i) {
        from.push_back(twoColourFrame(fullHd, 0xffff0000, 0xff0000ff));
        to.push_back(VideoFrame::make(fullHd.width(), fullHd.height()));
        std::memset(to.back()->data(), 0, std::size_t(to.back()->stride()) * fullHd.height());
    }
    std::vector<double> times;
    for (std::size_t i = 0; i < 60; ++i) {
        const double start = hostSeconds();
        std::memcpy(to[i % 4]->data(), from[i % 4]->data(), std::size_t(from[0]->stride()) * fullHd.height());
        benchmark::DoNotOptimize(to[i % 4]->data());
        times.push_back(1e6 * (hostSeconds() - start));
    }
    return median(times);
}

void serving(benchmark::State& state)
{
    CameraProgram program;
    bench::require(waitUntil([&] { return program.isReady(); }));
    auto sender = framewire::Sender::connect(framewire::socketPath(), CameraProgram::path().toStdString());
    bench::require(sender != nullptr);
    if (!sender)
        return;
    const Frame frame = twoColourFrame(fullHd, 0xffe01010, 0xff1020e0);
    const double copy = copyMicroseconds();
    for (auto _ : state) {
        // Nobody watches: the studio is told so, and the camera program sleeps.
        double before = cpuSecondsOf(program.pid());
        int refused = 0;
        for (int i = 0; i < 3 * fps; ++i) {
            refused += !sender->isWatched();
            runFor(1.0 / fps);
        }
        bench::require(refused == 3 * fps);
        bench::report(
            "camera program while nobody watches, percent of a core", 100 * (cpuSecondsOf(program.pid()) - before) / 3, 0.5);

        // One viewer in the studio's own format: no fitting.
        CameraViewer viewer(fullHd, fps, scratchFolder());
        bench::require(waitUntil([&] { return sender->isWatched(); }));
        std::vector<double> sends;
        const int start = viewer.frameCount();
        before = cpuSecondsOf(program.pid());
        const double began = hostSeconds();
        for (int i = 0; i < 5 * fps; ++i) {
            const double t = hostSeconds();
            bench::require(sender->send(*frame));
            sends.push_back(1e6 * (hostSeconds() - t));
            runFor(1.0 / fps);
        }
        const double served = viewer.frameCount() - start;
        const double cameraMicroseconds = 1e6 * (cpuSecondsOf(program.pid()) - before) / std::max(1.0, served);
        bench::require(served > 3 * fps * (hostSeconds() - began) / 5);
        state.counters["copy_us"] = copy;
        bench::report("studio: sending a 1080p frame, in copies of one frame (median)", median(sends) / copy, 1.5);
        bench::report("camera program: serving a 1080p frame, in copies of one frame", cameraMicroseconds / copy, 2);
    }
}

BENCHMARK(serving)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace vellmore::test

int main(int count, char** arguments)
{
    return vellmore::bench::runOffscreen(count, arguments);
}
