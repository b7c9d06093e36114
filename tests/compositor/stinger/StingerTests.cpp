// The stinger, with real video files and a real sound server.
#include "../CompositorFixture.h"
#include "base/Files.h"
#include "compositor/StingerPlayer.h"

namespace vellmore::test {
namespace {

class Stinger : public CompositorFixture {
protected:
    /// A square ProRes 4444 video with a tone. Its left half is green, then white from 0.5 s; the rest is transparent.
    static void makeVideo(const QString& name, double seconds)
    {
        const QString picture =
            "color=black:s=64x64:r=20,format=rgba,geq=r='255*gte(T,0.5)':g=255:b='255*gte(T,0.5)':a='255*lt(X,32)'";
        run("ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", "sine=440", "-t", QString::number(seconds),
                "-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-c:a", "pcm_s16le",
                safeFile(StingerPlayer::folder(), name)});
    }

    double load(const std::optional<QString>& name)
    {
        std::optional<double> length;
        player.load(name, [&](double seconds) { length = seconds; });
        EXPECT_TRUE(waitUntil([&] { return length.has_value(); }));
        return length.value_or(-1);
    }

    StingerPlayer player{[this] { return toHostTicks(now); }};
};

TEST_F(Stinger, CoversTheCutAndLetsTheScenesShowThrough)
{
    makeVideo("wipe.mov", 1);
    ASSERT_NEAR(load("wipe.mov"), 1, 0.06);
    compositor.stinger = &player;
    compositor.setTransition(TransitionStyle::stinger, 1, 0.6);
    inputs.camera = plain(red);
    inputs.camera2 = plain(blue);
    compositor.setProgram(cameraScene(0), false);
    const auto showsHalves = [&](QRgb left, QRgb right) {
        return waitUntil([&] { return shows(program(), 10, 10, left, 45) && shows(program(vertical), 1070, 1900, right, 1); });
    };

    compositor.setProgram(cameraScene(1), true);
    EXPECT_TRUE(showsHalves(green, red));
    now += 0.7;
    EXPECT_TRUE(showsHalves(white, blue));
    now += 0.4;
    EXPECT_TRUE(showsHalves(blue, blue));

    compositor.setProgram(cameraScene(0), true);
    EXPECT_TRUE(showsHalves(green, blue)) << "from its beginning again";
    EXPECT_EQ(load(std::nullopt), 0);
    EXPECT_TRUE(shows(program(), 10, 10, blue, 0));
}

TEST_F(Stinger, TheNewestRequestWinsAndARepeatedOneWaits)
{
    makeVideo("short.mov", 1);
    makeVideo("long.mov", 2);
    std::vector<double> lengths;
    const auto note = [&](double seconds) { lengths.push_back(std::round(seconds)); };
    for (const char* name : {"short.mov", "long.mov", "long.mov"})
        player.load(name, note);
    ASSERT_TRUE(waitUntil([&] { return lengths.size() >= 2; }));
    EXPECT_EQ(lengths, (std::vector{2.0, 2.0}));

    player.load("short.mov", note);
    EXPECT_EQ(load(std::nullopt), 0);
    EXPECT_EQ(load("missing.mov"), 0);
    EXPECT_EQ(lengths.size(), 2U);
    player.play();
    EXPECT_TRUE(player.frame({100, 100}).isEmpty());
}

TEST_F(Stinger, IsHeardOnTheDefaultOutput)
{
    makeVideo("tone.mov", 2);
    ChildProcess ear("pw-record", {"--target=speakers", "--format=s16", "-P", "{ stream.capture.sink=true }", "-"});
    load("tone.mov");
    ASSERT_TRUE(waitUntil([&] { return ear.output().size() > 10000; }));
    player.play();
    EXPECT_TRUE(waitUntil([&] {
        const QByteArray heard = ear.output();
        return heard.size() - heard.count('\0') > 20000;
    }));
}

} // namespace
} // namespace vellmore::test
