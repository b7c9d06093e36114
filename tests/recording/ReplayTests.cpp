// The replay buffer, and the vertical clip that is made of its movies.
#include "base/AppPaths.h"
#include "base/Files.h"
#include "platform/media/SegmentWriter.h"
#include "recording/ReplayBuffer.h"
#include "recording/TikTokClip.h"
#include "support/FileSizeLimit.h"
#include "support/MediaProbe.h"
#include "support/TestProgram.h"

namespace vellmore::test {
namespace {

class ReplayTest : public testing::Test {
protected:
    // Few frames a second: the buffer always works at the canvas's full size.
    static constexpr int fps = 4;

    ReplayTest()
    {
        program.onFrame = [this](const Frame& frame) {
            replay.flush();
            replay.append(frame);
        };
        program.onSound = [this](const Sound& block) { replay.append(block, block->time); };
    }

    bool save(const std::function<void()>& meanwhile = [] {})
    {
        QFile::remove(movie);
        std::atomic<int> outcome = -1;
        replay.save(movie, [&](bool saved) { outcome = saved; });
        meanwhile();
        EXPECT_TRUE(waitUntil([&] { return outcome >= 0; }, 120));
        EXPECT_EQ(QFile::exists(movie), outcome == 1);
        return outcome == 1;
    }

    static QFileInfoList segments() { return QDir(AppPaths::support() + "/Replay").entryInfoList(QDir::Files, QDir::Size); }

    const QString movie = scratchFolder() + "/replay.mov";
    ReplayBuffer replay;
    TestProgram program{{1920, 1080}, fps};
};

TEST_F(ReplayTest, SavesTheLastThirtySecondsInStepAndWithoutSeams)
{
    replay.start(CanvasFormat::horizontal, fps);
    program.play(52.75);
    replay.flush();
    EXPECT_EQ(segments().size(), 9); // eight, and the open one
    ASSERT_TRUE(save());

    const MediaInfo info = probe(movie);
    EXPECT_NEAR(info.duration, 30, 0.01);
    EXPECT_EQ(info.video.at(0)["codec_name"], "h264");
    EXPECT_EQ(info.video.at(0)["width"], "1920");
    EXPECT_EQ(decodingErrors(movie), "");
    EXPECT_NEAR(flashTimes(movie).at(0), 0.25, 0.01); // it begins between two key frames
    EXPECT_TRUE(flashesMeetBeeps(movie, 0.005));
    const std::vector<PacketInfo> sound = packetsOf(movie, "a:0");
    EXPECT_NEAR(sound.back().time - sound.front().time, double(sound.size() - 1) * 1024 / 48000, 0.0001);

    // Saves in a row cut the segments short, which must not shorten the replay.
    for (int saves = 0; saves < 5; ++saves) {
        program.play(0.5);
        ASSERT_TRUE(save());
    }
    EXPECT_NEAR(probe(movie).duration, 30, 0.01);
    EXPECT_TRUE(flashesMeetBeeps(movie, 0.005));
}

TEST_F(ReplayTest, SavesAtOnceWhatLittleThereIsAndForgetsItAtTheStop)
{
    EXPECT_FALSE(save());
    replay.start(CanvasFormat::horizontal, fps);
    EXPECT_FALSE(save());
    program.play(1);
    ASSERT_TRUE(save([&] { replay.stop(); }));
    EXPECT_EQ(packetsOf(movie).size(), 4u);

    program.play(1);
    EXPECT_FALSE(save());
    EXPECT_TRUE(waitUntil([] { return segments().isEmpty(); }));

    writeFileAtomically(AppPaths::support() + "/Replay/left by a crash.mov", "");
    const ReplayBuffer nextLaunch;
    EXPECT_TRUE(segments().isEmpty());
}

TEST_F(ReplayTest, FailsRatherThanSaveAReplayWithAPieceMissing)
{
    replay.start(CanvasFormat::horizontal, fps);
    program.play(1);
    ASSERT_TRUE(save());
    QFile::resize(segments().at(0).filePath(), 1000);
    program.play(1);
    EXPECT_FALSE(save());

    replay.stop();
    replay.start(CanvasFormat::horizontal, fps);
    {
        const FileSizeLimit full(1000);
        program.play(1);
        EXPECT_FALSE(save());
    }
    program.play(1);
    EXPECT_FALSE(save());
}

// The last `seconds` of a vertical program of four seconds, as the buffer would save them.
QString verticalReplay(double seconds)
{
    const QString folder = scratchFolder();
    std::vector<media::SegmentPtr> segments;
    media::SegmentWriter writer({.video = {.size = {360, 640}, .bitRate = 2'000'000, .keyFrameSeconds = 1},
        .soundBitRate = 128'000,
        .nextPath = [&] { return folder + "/segment.mov"; },
        .onSegment = [&](media::SegmentPtr segment) { segments.push_back(segment); }});
    TestProgram program({360, 640}, 30);
    program.onFrame = [&](const Frame& frame) { writer.writeVideo(frame); };
    program.onSound = [&](const Sound& block) { writer.writeSound(*block, block->time); };
    program.play(4);
    writer.cut();
    media::joinSegments(segments, seconds, folder + "/replay.mov");
    return folder + "/replay.mov";
}

TEST(TikTokClip, FadesTheEndCardInOverTheLastSeconds)
{
    const QString source = verticalReplay(3.7), clip = scratchFolder() + "/clip.mp4";
    QImage icon(64, 64, QImage::Format_RGB32);
    icon.fill(Qt::blue);
    ASSERT_TRUE(TikTokClip::exportClip(source, clip, TikTokClip::Signature{icon}));

    EXPECT_NEAR(probe(clip).duration, 3.7, 0.04);
    EXPECT_LT(readFile(clip)->indexOf("moov"), readFile(clip)->indexOf("mdat"));
    EXPECT_TRUE(flashesMeetBeeps(clip, 0.02));
    EXPECT_TRUE(showsColour(pictureAt(clip, 1.85), 0.25, 0.1, TestProgram::red));
    EXPECT_TRUE(showsColour(pictureAt(clip, 2.05), 0.25, 0.1, {145, 20, 26}, 16));
    const QImage end = pictureAt(clip, 3.5);
    EXPECT_TRUE(showsColour(end, 0.25, 0.1, {62, 8, 11}));
    // At a third of the full size, the icon is 87 wide and ends 13 above the middle.
    EXPECT_TRUE(showsColour(end, 0.5 - 39 / 360.0, 0.5 - 18 / 640.0, Qt::blue, 16));
    EXPECT_TRUE(showsColour(end, 0.5 - 48 / 360.0, 0.5 - 18 / 640.0, Qt::black, 16));
    const QImage name = end.copy(0, 345, 360, 30).convertToFormat(QImage::Format_Grayscale8);
    EXPECT_GT(std::count_if(name.bits(), name.bits() + name.sizeInBytes(), [](uchar grey) { return grey > 200; }), 500);

    ASSERT_TRUE(TikTokClip::exportClip(source, clip, std::nullopt));
    EXPECT_TRUE(showsColour(pictureAt(clip, 3.5), 0.25, 0.1, TestProgram::red));
}

TEST(TikTokClip, LeavesTheDestinationAloneWhenTheSourceIsOfNoUse)
{
    const QString clip = scratchFolder() + "/clip.mp4";
    writeFileAtomically(clip, "earlier");
    EXPECT_FALSE(TikTokClip::exportClip(verticalReplay(0.5), clip, std::nullopt));
    EXPECT_FALSE(TikTokClip::exportClip(clip, clip, std::nullopt));
    EXPECT_EQ(readFile(clip), "earlier");
}

} // namespace
} // namespace vellmore::test
