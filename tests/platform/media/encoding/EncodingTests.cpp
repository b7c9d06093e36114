// What the encoders do with clocks that drift, devices that fail and links that choke.
#include "base/Files.h"
#include "platform/media/AdaptiveBitRate.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/Muxer.h"
#include "platform/media/VideoEncoder.h"
#include "platform/media/YuvPicture.h"
#include "platform/media/YuvRows.h"
#include "support/MediaProbe.h"
#include "support/TestProgram.h"

#include <hwy/targets.h>

#include <random>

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

TEST(Encoding, ConvertsToLimitedRangeBT709AlikeOnEveryInstructionSet)
{
    const struct {
        std::uint32_t pixel;
        int y, cb, cr;
    } colours[] = {{0xFF000000, 16, 128, 128}, {0xFFFFFFFF, 235, 128, 128}, {0xFFFF0000, 63, 102, 240}, {0xFF00FF00, 173, 42, 26},
        {0xFF0000FF, 32, 240, 118}, {0x80808080, 126, 128, 128}};
    for (const auto& [pixel, y, cb, cr] : colours) {
        const std::vector<std::uint32_t> square(2, pixel);
        std::uint8_t luma = 0, blue = 0, red = 0;
        yuv::lumaRow(square.data(), &luma, 1);
        yuv::chromaRow(square.data(), square.data(), &blue, &red, 1);
        EXPECT_EQ(std::tuple(int(luma), int(blue), int(red)), std::tuple(y, cb, cr)) << std::hex << pixel;
    }

    // Rows that end in the middle of a vector, from every value of every channel.
    std::mt19937 random(7);
    constexpr int width = 2 * 97;
    std::vector<std::uint32_t> upper(width), lower(width);
    for (std::uint32_t& pixel : upper)
        pixel = random();
    for (std::uint32_t& pixel : lower)
        pixel = random() | 0xFFFFFF00;
    std::vector<std::uint8_t> luma(width), blue(width / 2), red(width / 2);
    std::vector<std::uint8_t> expectedLuma(width), expectedBlue(width / 2), expectedRed(width / 2);
    yuv::lumaPixels(upper.data(), expectedLuma.data(), width);
    yuv::chromaPixels(upper.data(), lower.data(), expectedBlue.data(), expectedRed.data(), width / 2);
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        // Lengths that end after a group of vectors, after a single vector and after single pixels.
        for (const int count : {width, width - 1, width - 24, 3}) {
            std::ranges::fill(luma, 0);
            yuv::lumaRow(upper.data(), luma.data(), count);
            EXPECT_TRUE(std::equal(luma.begin(), luma.begin() + count, expectedLuma.begin()))
                << hwy::TargetName(target) << " " << count;
        }
        for (const int count : {width / 2, width / 2 - 12}) {
            std::ranges::fill(blue, 0);
            std::ranges::fill(red, 0);
            yuv::chromaRow(upper.data(), lower.data(), blue.data(), red.data(), count);
            EXPECT_TRUE(std::equal(blue.begin(), blue.begin() + count, expectedBlue.begin()))
                << hwy::TargetName(target) << " " << count;
            EXPECT_TRUE(std::equal(red.begin(), red.begin() + count, expectedRed.begin()))
                << hwy::TargetName(target) << " " << count;
        }
        hwy::SetSupportedTargetsForTest(0);
    }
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

    // From its floor, within half a minute of a line that heals, with time to spare for the encoder and the viewer's player.
    afterAMinuteOf({.congested = true});
    int seconds = 1;
    while (strategy.update({}) < 6000 && seconds < 60)
        ++seconds;
    EXPECT_LE(seconds, 24);

    // A line that stays narrow, calm for a few seconds at a time, is not probed again and again.
    afterAMinuteOf({.congested = true});
    for (int second = 0; second < 60; ++second)
        EXPECT_EQ(strategy.update({.congested = second % 5 == 0, .sentBitRate = 760}), 600) << second;
}

} // namespace
} // namespace vellmore::test
