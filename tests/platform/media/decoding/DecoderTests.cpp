// The file decoders, on files that the ffmpeg program makes.
#include "base/Files.h"
#include "platform/media/VideoPlayback.h"
#include "support/Pictures.h"

#include <cmath>

namespace vellmore::test {
namespace {

QString makeFile(const QString& name, const QString& source, const QString& options = {})
{
    const QString path = scratchFolder() + '/' + name;
    run("ffmpeg", QStringList{"-v", "error", "-f", "lavfi", "-i", source} + options.split(' ', Qt::SkipEmptyParts) << path);
    return path;
}

// Ten pictures over one second; the grey level of each is twenty times its number.
QString makeCounter()
{
    return makeFile("counter.mp4", "color=s=64x48:r=10:d=1,format=gray,geq=lum=N*20", "-pix_fmt yuv420p -g 5");
}

int numberOf(const Frame& frame)
{
    return frame ? qRound(qGreen(pixelAt(frame, 5, 5)) / 20.0) : -1;
}

std::vector<float> readAll(AudioDecoder& decoder)
{
    std::vector<float> samples(48000 * 2 * 4);
    samples.resize(std::size_t(decoder.read(samples)) * 2);
    return samples;
}

TEST(VideoDecoder, KeepsColoursAndTransparency)
{
    const struct {
        const char* name;
        const char* options;
        QRgb expected;
    } cases[] = {
        {"sd.mp4", "-pix_fmt yuv420p", 0xffc86432},
        {"hd.mp4", "-vf scale=1280:720:out_color_matrix=bt709 -pix_fmt yuv420p", 0xffc86432},
        {"full.mp4", "-pix_fmt yuvj420p", 0xffc86432},
        {"prores.mov", "-c:v prores_ks -pix_fmt yuva444p10le", 0x80643219},
        {"animation.mov", "-c:v qtrle", 0x80643219},
        {"vp9.webm", "-c:v libvpx-vp9 -pix_fmt yuva420p", 0x80643219},
    };
    for (const auto& [name, options, expected] : cases) {
        SCOPED_TRACE(name);
        const auto decoder = VideoDecoder::open(makeFile(name, "color=c=0xc86432@0.5:s=70x48:d=0.2,format=rgba", options));
        ASSERT_TRUE(decoder);
        const Frame frame = decoder->next().value().frame;
        EXPECT_TRUE(shows(frame, frame->width() - 1, frame->height() - 1, expected));
        EXPECT_EQ(frame->opaque, qAlpha(expected) == 255);
    }
}

TEST(VideoDecoder, StandsPicturesUprightInSquarePixels)
{
    const QString stored = makeFile("wide.mp4", "color=c=blue:s=64x48:d=0.2,drawbox=0:0:16:16:red:fill,setsar=2");
    const QString turned = scratchFolder() + "/turned.mov";
    run("ffmpeg", {"-v", "error", "-i", stored, "-c", "copy", "-metadata:s:v", "rotate=90", turned});

    EXPECT_EQ(probeMedia(turned).value().videoSize, QSize(48, 128));
    const Frame frame = VideoDecoder::open(turned)->next().value().frame;
    ASSERT_EQ(frame->size(), QSize(48, 128));
    const QByteArray judge =
        run("ffmpeg", {"-v", "error", "-i", turned, "-frames:v", "1", "-s", "48x128", "-pix_fmt", "bgra", "-f", "rawvideo", "-"});
    for (const QPoint corner : {QPoint(2, 2), QPoint(45, 2), QPoint(2, 125), QPoint(45, 125)})
        EXPECT_TRUE(
            shows(frame, corner.x(), corner.y(), reinterpret_cast<const QRgb*>(judge.data())[corner.y() * 48 + corner.x()]));
}

TEST(VideoDecoder, SeeksToThePictureShownAtThatTime)
{
    const auto decoder = VideoDecoder::open(makeCounter());
    EXPECT_NEAR(decoder->info().duration, 1, 0.01);
    for (const auto& [time, number] : {std::pair(0.75, 7), {0.3, 3}, {0.0, 0}}) {
        ASSERT_TRUE(decoder->seek(time));
        EXPECT_EQ(numberOf(decoder->next().value().frame), number);
    }
}

TEST(MediaFile, RefusesWhatIsNotMediaAndPlaylistsInDisguise)
{
    const QString folder = QFileInfo(makeCounter()).path();
    writeFileAtomically(folder + "/noise.mp4", QByteArray(5000, 'x'));
    writeFileAtomically(folder + "/list.mp4", "ffconcat version 1.0\nfile counter.mp4\n");
    for (const char* name : {"/noise.mp4", "/list.mp4", "/missing.mp4", ""}) {
        EXPECT_FALSE(probeMedia(folder + name)) << name;
        EXPECT_FALSE(VideoDecoder::open(folder + name)) << name;
    }
    EXPECT_FALSE(AudioDecoder::open(folder + "/counter.mp4"));
}

TEST(AudioDecoder, GivesStereoAt48kHzWithTagsAndExactSeeking)
{
    for (const char* name : {"song.wav", "song.flac", "song.mp3", "song.m4a", "song.ogg"}) {
        SCOPED_TRACE(name);
        const auto decoder =
            AudioDecoder::open(makeFile(name, "aevalsrc=0.5*sin(2*PI*440*t)*gte(t\\,1.5):s=44100:d=2", "-metadata title=Été"));
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->info().title, "Été");
        EXPECT_NEAR(decoder->info().duration, 2, 0.06);
        EXPECT_NEAR(readAll(*decoder).size() / 2.0, 96000, 1200);

        for (const double start : {1.0, 0.0, 0.1}) {
            ASSERT_TRUE(decoder->seek(start));
            const std::vector<float> samples = readAll(*decoder);
            const auto onset = std::ranges::find_if(samples, [](float sample) { return std::abs(sample) > 0.2f; });
            EXPECT_NEAR(start + double(onset - samples.begin()) / 96000, 1.5, 0.003);
            EXPECT_NEAR(std::ranges::max(samples), 0.5, 0.06);
            EXPECT_EQ(onset[0], onset[1]);
            EXPECT_NEAR(decoder->position(), 2, 0.03);
        }
    }
}

TEST(VideoPlayback, LoopsWithoutAGapAndHoldsBetweenPictures)
{
    VideoPlayback playback(makeCounter(), VideoPlayback::Mode::loop);
    ASSERT_TRUE(waitUntil([&] { return playback.frame(0) != nullptr; }));
    for (int tick = 0; tick < 50; ++tick) {
        const HostTime now = toHostTicks(tick * 0.05);
        ASSERT_TRUE(playback.frame(now));
        ASSERT_TRUE(waitUntil([&] { return numberOf(playback.frame(now)) == tick / 2 % 10; })) << tick;
    }
}

TEST(VideoPlayback, PlaysOnceFromEachRestartAndEndsOnTheLastPicture)
{
    VideoPlayback playback(makeCounter(), VideoPlayback::Mode::once);
    EXPECT_FALSE(playback.frame(toHostTicks(5)));
    for (const double start : {10.0, 20.0}) {
        playback.restart(toHostTicks(start));
        for (const auto& step : {std::pair(0.0, 0), {0.65, 6}, {3.0, 9}})
            ASSERT_TRUE(waitUntil([&] { return numberOf(playback.frame(toHostTicks(start + step.first))) == step.second; }));
    }
}

} // namespace
} // namespace vellmore::test
