// The music player, on real files. No sound server is needed: the live takes the player's sound directly.
#include "audio/AlbumPlayer.h"
#include "support/Signals.h"

namespace vellmore::test {
namespace {

AlbumPlayer::Track song(const QString& name, int frequency, double seconds, int rate = 48000, const QString& title = {})
{
    const QString path = scratchFolder() + '/' + name;
    const QString wave = QString("0.25*sin(2*PI*%1*t)").arg(frequency);
    run("ffmpeg",
        {"-f", "lavfi", "-i", QString("aevalsrc=%1|%1:d=%2:s=%3").arg(wave).arg(seconds).arg(rate), "-q:a", "2", "-metadata",
            "title=" + title, path});
    return AlbumPlayer::trackFor(path);
}

class Album : public testing::Test {
protected:
    Album() { player.onBuffer = std::bind_front(&Listener::add, &live); }

    Listener live;
    AlbumPlayer player;
};

TEST_F(Album, PlaysEveryFormatAtItsPitchUnderItsTitle)
{
    player.setTracks(
        {song("a.mp3", 400, 30, 44100, "Été"), song("b.m4a", 600, 30, 32000, "Deux"), song("c.flac", 800, 30, 96000, "Trois"),
            song("d.ogg", 1000, 30, 22050, "Quatre"), song("Sans titre.wav", 1200, 30, 8000)});
    const QStringList titles = {"Été", "Deux", "Trois", "Quatre", "Sans titre"};
    for (int index = 0; index < titles.size(); ++index) {
        player.next();
        EXPECT_TRUE(live.hears(400 + 200 * index, 0.25));
        EXPECT_TRUE(waitUntil([&] { return player.currentTitle() == titles[index]; })) << titles[index];
    }
    player.setVolume(0.5, false);
    player.setDucking(0.5);
    EXPECT_TRUE(live.hears(1200, 0.0625));
    player.setVolume(0.5, true);
    EXPECT_TRUE(live.hears(1200, 0));
    player.next();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTitle(), std::nullopt);
}

TEST_F(Album, GoesOnByItselfPastFilesThatItCannotRead)
{
    const AlbumPlayer::Track broken = AlbumPlayer::trackFor(scratchFolder() + "/cassé.mp3");
    QFile file(broken.path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(5000, 'x')) && file.flush());
    player.setTracks({song("a.wav", 400, 0.2), AlbumPlayer::trackFor("/missing.wav"), broken, song("b.wav", 600, 0.2)});
    player.play();
    // The main loop is not running meanwhile.
    for (const double end = hostSeconds() + 30; live.frames() < 0.4 * soundRate && hostSeconds() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(live.amplitude(600), 0.2);
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
    EXPECT_LE(live.frames(), 0.42 * soundRate) << "no gap between the tracks";
    EXPECT_EQ(player.problem(), "Impossible de lire « cassé ».");
}

TEST_F(Album, TransportAndChangesOfTheList)
{
    const std::vector tracks = {song("a.wav", 400, 100, 8000), song("b.wav", 600, 100, 8000), song("c.wav", 800, 100, 8000)};
    player.setTracks(tracks);
    player.previous();
    player.play(3);
    EXPECT_EQ(player.current(), std::nullopt);

    player.play(1);
    ASSERT_TRUE(waitUntil([&] { return live.frames() > 3.1 * soundRate; }));
    player.pause();
    player.play(1);
    player.pause();
    player.previous();
    EXPECT_EQ(player.current(), 1) << "resumed, so past three seconds: it restarts";
    player.previous();
    player.previous();
    EXPECT_EQ(player.current(), 0);
    EXPECT_FALSE(player.isPlaying());

    player.play(2);
    player.setTracks({tracks[2], tracks[0]});
    EXPECT_EQ(player.currentTitle(), "c");
    EXPECT_TRUE(live.hears(800, 0.25));
    player.setTracks({tracks[0]});
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.current(), std::nullopt);
}

} // namespace
} // namespace vellmore::test
