// What the outputs cost: a stream against the ffmpeg command, the calls of the render and sound threads, and saving a replay.
#include "common/OffscreenMain.h"
#include "live/StreamSession.h"
#include "recording/Recorder.h"
#include "recording/ReplayBuffer.h"
#include "support/RtmpServer.h"
#include "support/TestProgram.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <future>
#include <sys/resource.h>

namespace vellmore::test {
namespace {

constexpr QSize fullHd(1920, 1080);
constexpr int fps = 30;
constexpr int blockFrames = AudioBlock::sampleRate / fps;
constexpr int streamSeconds = 12;

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double cpuSecondsOf(int who, const std::function<void()>& work)
{
    const double before = cpuSeconds(who);
    work();
    return cpuSeconds(who) - before;
}

// One second of pictures, played in a loop.
const std::vector<Frame>& pictures()
{
    static const std::vector<Frame> frames = [] {
        std::vector<Frame> made;
        TestProgram program(fullHd, fps);
        program.onFrame = [&](const Frame& frame) { made.push_back(frame); };
        program.play(1);
        return made;
    }();
    return frames;
}

// A fresh copy, or the outputs would find its conversion already made.
Frame frameAt(int index, HostTime origin)
{
    const auto frame = VideoFrame::make(fullHd.width(), fullHd.height());
    std::copy_n(pictures()[index % fps]->data(), frame->stride() * frame->height(), frame->data());
    frame->time = origin + index * hostTicksPerSecond / fps;
    return frame;
}

Sound soundAt(int index)
{
    return toneBlock(440, 0.125f, std::int64_t(index) * blockFrames, blockFrames);
}

void playInRealTime(int seconds, const std::function<void(const Frame&, const Sound&)>& deliver)
{
    const HostTime origin = hostTime();
    for (int index = 0; index < seconds * fps; ++index) {
        const Frame frame = frameAt(index, origin);
        std::this_thread::sleep_for(std::chrono::nanoseconds(frame->time - hostTime()));
        deliver(frame, soundAt(index));
    }
}

std::unique_ptr<StreamSession> startSession(const RtmpServer& server)
{
    const DestinationConfig config{.server = server.url(), .videoKbps = 6000, .audioKbps = 160, .adaptive = false};
    auto session = std::make_unique<StreamSession>(config, "ours", fps);
    const auto live = std::make_shared<std::atomic<bool>>();
    session->onState = [live](const StreamSession::State& state) { *live = state == StreamSession::State::live(); };
    session->start();
    bench::require(waitUntil([&] { return live->load(); }));
    return session;
}

void streamAgainstFfmpeg(benchmark::State& state)
{
    const RtmpServer server;
    QFile raw(scratchFolder() + "/frames.bgra");
    raw.open(QIODevice::WriteOnly);
    for (const Frame& frame : pictures())
        raw.write(reinterpret_cast<const char*>(frame->data()), frame->stride() * frame->height());
    raw.close();
    const QStringList command =
        QString("-nostdin -v error -re -stream_loop -1 -f rawvideo -pix_fmt bgra -s 1920x1080 -r 30 -i %1 "
                "-f lavfi -i sine=440:r=48000 -t %2 -vf scale=out_color_matrix=bt709,format=yuv420p "
                "-c:v libx264 -preset veryfast -profile:v high -threads 3 -g 60 -bf 0 -b:v 6M -maxrate 6M "
                "-bufsize 6M -x264-params scenecut=0:force-cfr=1:filler=1 -c:a aac -aac_coder fast -ac 2 "
                "-b:a 160k -f flv %3/theirs")
            .arg(raw.fileName(), QString::number(streamSeconds), server.url())
            .split(' ');
    for (auto _ : state) {
        int dropped = 0;
        const double ours = cpuSecondsOf(RUSAGE_SELF, [&] {
            const auto session = startSession(server);
            playInRealTime(streamSeconds, [&](const Frame& frame, const Sound& block) {
                session->push(frame);
                session->push(block, frame->time);
            });
            dropped = session->stats()->dropped;
        });
        const double theirs = cpuSecondsOf(RUSAGE_CHILDREN, [&] { run("ffmpeg", command); });
        const double oursForAllFrames =
            ours * streamSeconds / server.recordedSeconds("ours") / (1 - double(dropped) / (streamSeconds * fps));
        state.counters["cores"] = oursForAllFrames / streamSeconds;
        bench::report("a 1080p30 stream, times the CPU of the ffmpeg command", oursForAllFrames / theirs, 1.15);
    }
}

// With a server that has stopped reading, and a recorder and a replay buffer at work.
void handingOver(benchmark::State& state)
{
    RtmpServer server;
    const auto session = startSession(server);
    server.setFrozen(true);
    Recorder recorder;
    bench::require(!recorder.start({.formats = {CanvasFormat::horizontal}, .codec = media::VideoCodec::h264}));
    ReplayBuffer replay;
    replay.start(CanvasFormat::horizontal, fps);
    for (auto _ : state) {
        std::vector<double> microseconds;
        playInRealTime(8, [&](const Frame& frame, const Sound& block) {
            const double start = hostSeconds();
            session->push(frame);
            session->push(block, frame->time);
            recorder.append(frame, CanvasFormat::horizontal, false);
            recorder.append(block, frame->time);
            replay.append(frame);
            replay.append(block, frame->time);
            microseconds.push_back(1e6 * (hostSeconds() - start));
        });
        // On a busy machine the scheduler decides the worst case, so the bound is on the median.
        std::ranges::sort(microseconds);
        state.counters["worst_us"] = microseconds.back();
        bench::report("handing a frame to three outputs with a frozen server, median microseconds",
            microseconds[microseconds.size() / 2], 1000);
    }
}

void savingAReplay(benchmark::State& state)
{
    ReplayBuffer replay;
    replay.start(CanvasFormat::horizontal, fps);
    const HostTime origin = hostTime();
    for (int index = 0; index < 33 * fps; ++index) {
        const Frame frame = frameAt(index, origin);
        replay.flush();
        replay.append(frame);
        replay.append(soundAt(index), frame->time);
    }
    const auto save = [&, path = scratchFolder() + "/replay.mov"] {
        std::promise<bool> saved;
        replay.save(path, [&](bool outcome) { saved.set_value(outcome); });
        bench::require(saved.get_future().get());
    };
    save(); // closes the open segment
    for (auto _ : state)
        bench::report("saving a 30 s replay, CPU seconds", cpuSecondsOf(RUSAGE_SELF, save), 1);
}

BENCHMARK(streamAgainstFfmpeg)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(handingOver)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(savingAReplay)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vellmore::test

int main(int count, char** arguments)
{
    return vellmore::bench::runOffscreen(count, arguments);
}
