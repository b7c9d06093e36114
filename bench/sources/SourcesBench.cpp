// What taking in pictures costs: a camera frame against the bare conversion, and what a video holds while it plays and after.
#include "common/Figures.h"
#include "platform/devices/RawPicture.h"
#include "platform/media/VideoPlayback.h"
#include "support/Support.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace vellmore::test {
namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr double frameBytes = width * height * 4;
constexpr int rounds = 300;

double threadSecondsOf(const std::function<void()>& work)
{
    timespec before, after;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    return double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
}

// main() has large blocks mapped afresh each time, so each one shows as page faults.
double freshFrames()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt) * 4096 / frameBytes;
}

double framesHeld()
{
    const auto heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / frameBytes;
}

double threadCount()
{
    return double(QDir("/proc/self/task").count());
}

void cameraFrame(benchmark::State& state)
{
    const std::vector<std::uint8_t> pixels(width * height * 2, 100);
    const RawPicture picture{.encoding = PixelEncoding::yuy2,
        .size = {width, height},
        .planes = {RawPlane{pixels, width * 2}},
        .isBT709 = state.range(0) == 709};
    const auto target = VideoFrame::make(width, height);
    for (auto _ : state) {
        double ours = 0;
        double bare = 0;
        double warm = 0;
        for (int round = 0; round < rounds; ++round) {
            if (round == 5)
                warm = freshFrames();
            ours += threadSecondsOf([&] { convertRawPicture(picture); });
            bare += threadSecondsOf(
                [&] { libyuv::YUY2ToARGB(pixels.data(), width * 2, target->data(), target->stride(), width, height); });
        }
        state.counters["ms"] = ours * 1000 / rounds;
        const std::string name = "a 1080p YUY2 BT." + std::to_string(state.range(0)) + " camera frame";
        // 1.0-1.3 on a quiet machine, and once 1.65.
        bench::report(name + ", times the bare conversion", ours / bare, 1.8, 1.5);
        bench::report(name + ", frames allocated in 300", freshFrames() - warm, 0.5);
    }
}
BENCHMARK(cameraFrame)->Arg(601)->Arg(709)->Iterations(1);

void loopingVideo(benchmark::State& state)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("loop.mp4");
    run("ffmpeg",
        {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=1", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
            path});
    const auto trim = [] {
        runFor(3.5);
        trimPooledBytes();
    };
    for (auto _ : state) {
        trim();
        const double threadsBefore = threadCount();
        const double heldBefore = framesHeld();
        {
            VideoPlayback playback(path, VideoPlayback::Mode::loop);
            double warm = 0;
            Frame last;
            for (int round = 0; round < rounds; ++round) {
                if (round == rounds / 3)
                    warm = freshFrames();
                while (playback.frame(round * hostTicksPerSecond / 30) == last)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                last = playback.frame(round * hostTicksPerSecond / 30);
            }
            // The pool may still grow to the depth of the queue.
            bench::report("a looping video, frames allocated in 200", freshFrames() - warm, 8);
        }
        trim();
        bench::report("a stopped video, threads left", threadCount() - threadsBefore, 0);
        bench::report("a stopped video, frames of memory left", framesHeld() - heldBefore, 0.25);
    }
}
BENCHMARK(loopingVideo)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vellmore::test

int main(int count, char** arguments)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    benchmark::Initialize(&count, arguments);
    const QCoreApplication application(count, arguments);
    benchmark::RunSpecifiedBenchmarks();
    return vellmore::bench::printFigures();
}
