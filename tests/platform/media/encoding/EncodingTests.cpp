// What the encoders do with clocks that drift, devices that fail and links that choke.
#include "base/Files.h"
#include "platform/media/AdaptiveBitRate.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/Muxer.h"
#include "platform/media/VideoEncoder.h"
#include "platform/media/YuvPicture.h"
#include "support/MediaProbe.h"
#include "support/TestProgram.h"

namespace vellmore::test {
namespace {

using namespace media;

const VideoEncoding tiny{.size = {128, 72}, .fps = 10, .bitRate = 200'000};

TEST(Encoding, SoundStaysWithThePictureThroughDriftAndLoss)
{
    for (const double soundClock : {1.001, 0.999}) { // 60 ms a minute
        const QString movie = scratchFolder() + "/movie.mov";
        MovieWriter writer(movie, tiny, {{.bitRate = 128'000}});
        TestProgram program(tiny.size, tiny.fps);
        program.soundClock = soundClock;
        program.onFrame = [&](const Frame& frame) { writer.writeVideo(frame); };
        program.onSound = [&](const Sound& block) {
            const bool lost = program.position() > 5.65 && program.position() < 5.95;
            if (!lost)
                writer.writeSound(0, *block, block->time);
        };
        program.play(40);
        writer.finish();
        EXPECT_TRUE(flashesMeetBeeps(movie, 1.0 / 60)) << soundClock;
    }
}

TEST(Encoding, AMovieTakesItsNameWithItsFirstFragmentAndReplacesAnOlderOne)
{
    const QString movie = scratchFolder() + "/named.mov";
    const QString never = scratchFolder() + "/never.mov";
    ASSERT_EQ(writeFileAtomically(movie, "older"), std::nullopt);
    {
        MovieWriter writer(movie, tiny, {{.bitRate = 128'000}});
        MovieWriter abandoned(never, tiny, {});
        TestProgram program(tiny.size, tiny.fps);
        program.onFrame = [&](const Frame& frame) {
            writer.writeVideo(frame);
            if (program.position() < 1)
                abandoned.writeVideo(frame);
        };
        program.play(1);
        EXPECT_EQ(readFile(movie), "older");
        EXPECT_FALSE(QFileInfo::exists(never));
        program.play(3.5); // the second key frame, past the encoder and the wait for the silent sound track
        EXPECT_GT(QFileInfo(movie).size(), 1000);
        EXPECT_FALSE(packetsOf(movie).empty());
        writer.finish();
    }
    EXPECT_NEAR(probe(movie).duration, 4.5, 0.05);
    EXPECT_FALSE(QFileInfo::exists(never));
}

TEST(Encoding, APictureOfAnotherShapeIsTrimmedNotSqueezed)
{
    const auto frame = VideoFrame::make(300, 100);
    for (int y = 0; y < 100; ++y) {
        std::fill_n(frame->row(y), 300 * 4, 0);
        std::fill_n(frame->row(y) + 100 * 4, 100 * 4, 255);
    }
    const FramePtr picture = sharedYuvPicture(frame, {50, 50});
    EXPECT_EQ(picture->data[0][0], 235);
    EXPECT_EQ(picture->data[0][49], 235);
    EXPECT_EQ(picture->data[1][0], 128);
    EXPECT_EQ(sharedYuvPicture(frame, {50, 50})->data[0], picture->data[0]); // converted once
}

TEST(Encoding, AMissingDeviceFallsBackToSoftwareAndNewHeadersReachEitherContainer)
{
    for (const char* container : {"flv", "mov"}) {
        const QString path = scratchFolder() + "/video." + container;
        OutputFile file(path);
        Muxer muxer(container);
        VideoEncoder encoder(
            tiny, [&](PacketPtr packet) { muxer.write(0, std::move(packet)); }, EncoderBackend::vaapi);
        muxer.addTrack(encoder.format());
        OptionList options;
        muxer.start(file.io(), options);
        TestProgram program(tiny.size, tiny.fps);
        program.onFrame = [&](const Frame& frame) { encoder.encode(sharedYuvPicture(frame, tiny.size), program.position()); };
        program.play(1);

        const TrackFormat before = encoder.format();
        encoder.drain();
        encoder.setBitRate(30'000'000); // it opens again at another level
        program.play(1);
        encoder.drain();
        muxer.finish();
        file.close();
        const auto headers = [](const TrackFormat& format) {
            return std::vector(format.parameters->extradata, format.parameters->extradata + format.parameters->extradata_size);
        };
        ASSERT_NE(headers(before), headers(encoder.format()));
        EXPECT_EQ(packetsOf(path).size(), 20u);
        EXPECT_EQ(decodingErrors(path), "");
        EXPECT_TRUE(showsColour(pictureAt(path, 0.5), 0.25, 0.1, TestProgram::red));
        EXPECT_TRUE(showsColour(pictureAt(path, 1.5), 0.25, 0.1, TestProgram::red));
    }
}

TEST(Encoding, SoftwareHevcNeedsCoresToSpare)
{
    constexpr double fullHd = 1920 * 1080 * 30;
    EXPECT_TRUE(softwareHevcFits(fullHd, 7.5));
    EXPECT_FALSE(softwareHevcFits(fullHd, 4));
    EXPECT_FALSE(softwareHevcFits(2 * fullHd, 7.5));
}

TEST(AdaptiveBitRate, FallsToWhatTheLinkCarriesAndClimbsBackToTheMaximum)
{
    AdaptiveBitRate strategy(6000, 160);
    EXPECT_EQ(strategy.update({.congested = true, .sentBitRate = 2160}), 3000);
    EXPECT_EQ(strategy.update({.congested = true, .sentBitRate = 2160}), 1500);
    EXPECT_EQ(strategy.update({.congested = true, .sentBitRate = 2160}), 1500); // while the backlog drains

    const auto afterAMinuteOf = [&](AdaptiveBitRate::LinkReport report) {
        for (int second = 1; second < 60; ++second)
            strategy.update(report);
        return strategy.update(report);
    };
    EXPECT_EQ(afterAMinuteOf({.congested = true}), 600);
    EXPECT_EQ(strategy.update({}), 600);
    EXPECT_EQ(afterAMinuteOf({}), 6000);
}

} // namespace
} // namespace vellmore::test
