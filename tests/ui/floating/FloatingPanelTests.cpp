#include "FloatingFixture.h"
#include "audio/AlbumPlayer.h"
#include "platform/desktop/X11Desktop.h"
#include "support/RtmpServer.h"
#include "ui/floating/FloatingMusic.h"
#include "ui/floating/FloatingMute.h"
#include "ui/floating/FloatingRemote.h"

using namespace vellmore;
using namespace vellmore::test;
using namespace vellmore::ui;

namespace {

constexpr QPoint grip(12, 66), liveButton(70, 66), recordButton(180, 66), cross(248, 66);

class Panels : public FloatingFixture {
protected:
    void openRemote(const std::optional<QString>& server = {})
    {
        open([&](AppSettings& settings) {
            settings.floatingRemote = true;
            settings.recordWithLive = false;
            for (DestinationConfig& destination : settings.destinations) {
                destination.enabled = server && destination.platform == Platform::custom;
                destination.server = server.value_or("");
            }
        });
    }

    static FloatingRemote* remote() { return shown<FloatingRemote>(); }
    static QString message() { return remote()->state.message().value_or(""); }

    void holdLive(double seconds)
    {
        pressAt(remote(), liveButton);
        clock.advance(seconds);
        release();
    }

    static void clickOn(QWidget* panel, QPoint point)
    {
        pressAt(panel, point);
        release();
    }

    static void lookAtRemote(const QString& state)
    {
        runFor(0.3); // The bubble's fade.
        screenshot(remote(), "floating-remote-" + state);
    }
};

} // namespace

TEST(Placement, ASavedPositionIsPulledOntoTheFirstScreenThatItTouches)
{
    const QList<QRect> screens{{0, 25, 1440, 875}, {1440, 0, 1920, 1080}};
    const std::pair<QPoint, std::optional<QPoint>> cases[] = {
        {{-500, 300}, std::nullopt},
        {{-100, 0}, QPoint(0, 25)},
        {{1400, 300}, QPoint(1178, 300)},
        {{2000, 10}, QPoint(2000, 10)},
        {{50, 838}, QPoint(50, 838)},
        {{50, 868}, QPoint(50, 848)},
    };
    for (const auto& [saved, expected] : cases)
        EXPECT_EQ(restoredPosition({saved, FloatingRemote::panelSize}, screens, 40), expected) << saved.x() << ' ' << saved.y();
}

TEST(RemoteBar, ZonesAndRunningTimes)
{
    using enum RemotePart;
    const std::pair<double, std::optional<RemotePart>> zones[] = {
        {26, std::nullopt}, {27, live}, {132.9, live}, {133, record}, {239, close}};
    for (const auto& [x, part] : zones)
        EXPECT_EQ(RemoteLayout::part(x, 262), part) << x;
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [seconds, text] : {std::pair(-5, "0:00"), {65, "1:05"}, {3599, "59:59"}, {36125, "10:02:05"}})
        EXPECT_EQ(shortElapsed(now.addSecs(-seconds), now), text);
}

TEST_F(Panels, OverAGameAFullSecondGoesLiveAndLessDoesNothing)
{
    const RtmpServer server;
    openRemote(server.url());
    engine->storeStreamKey("key", Platform::custom);
    ASSERT_TRUE(waitUntil([&] { return engine->platformsWithKey().contains(Platform::custom); }));
    startGame();
    EXPECT_LT(colorOnScreen(remote()->mapToGlobal(QPoint(24, 66))).blue(), 60) << "the bar is over the game";
    EXPECT_GT(colorOnScreen(remote()->mapToGlobal(QPoint(24, 10))).blue(), 180) << "the empty room above it hides nothing";
    EXPECT_EQ(X11Desktop::connect()->ownFloatingWindows(), std::vector{std::uint32_t(remote()->winId())});

    pressAt(remote(), liveButton);
    clock.advance(0.9);
    lookAtRemote("held");
    release();
    clock.advance(1);
    EXPECT_FALSE(engine->isLive());
    EXPECT_EQ(message(), "Maintiens 1 seconde");

    holdLive(3);
    EXPECT_TRUE(engine->isLive()) << "and holding on does not stop it again";
    EXPECT_EQ(message(), "");
    EXPECT_TRUE(waitUntil([&] { return server.isPublishing("key"); }));
    clickOn(remote(), recordButton);
    EXPECT_TRUE(engine->isRecording());
    EXPECT_EQ(run("xdotool", {"getwindowfocus", "getwindowname"}), "Game\n");
    lookAtRemote("live");

    engine->setAudioMuted(true);
    holdLive(1.05);
    EXPECT_FALSE(engine->isLive());
}

TEST_F(Panels, TheRemoteWarnsOnceAndPassesRefusalsOn)
{
    openRemote();
    engine->setAudioMuted(true);
    engine->setCameraHidden(true);
    holdLive(1.05);
    EXPECT_EQ(message(), "Son du live coupé · maintiens encore pour lancer");
    lookAtRemote("warning");
    clock.advance(10);
    EXPECT_EQ(message(), "");
    engine->setAudioMuted(false);
    holdLive(1.05);
    EXPECT_EQ(message(), "Caméra masquée · maintiens encore pour lancer");
    holdLive(1.05);
    EXPECT_EQ(message(), "Active au moins une plateforme en bas de la fenêtre.");

    engine->setCameraHidden(false);
    engine->updateSettings([](AppSettings& settings) { settings.destinations.front().enabled = true; });
    mainWindow.hide();
    holdLive(1.05);
    EXPECT_EQ(message(), "Voir Vellmore Live");
    EXPECT_TRUE(engine->alert());
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST_F(Panels, ADragIsNotAClickAndThePlaceIsRemembered)
{
    openRemote();
    const QPoint corner = remote()->pos();
    EXPECT_EQ(corner, QPoint(1920 - 262 - 16, 8));
    pressAt(remote(), liveButton);
    xdotool("mousemove_relative -- -4 0");
    EXPECT_EQ(remote()->state.pressed(), RemotePart::live);
    xdotool("mousemove_relative -- -96 50");
    clock.advance(2);
    release();
    pressAt(remote(), recordButton);
    xdotool("mousemove_relative 0 50 mouseup 1");
    pressAt(remote(), grip);
    xdotool("mousemove_relative 0 2 mouseup 1");
    EXPECT_EQ(message(), "");
    EXPECT_FALSE(engine->isRecording());

    clickOn(remote(), cross);
    EXPECT_FALSE(remote());
    EXPECT_FALSE(settings().floatingRemote);
    EXPECT_TRUE(engine->banner()->endsWith("(ou Super+Alt+L)."));
    engine->bannerAction()->run();
    EXPECT_EQ(remote()->pos(), corner + QPoint(-100, 102));
}

TEST_F(Panels, TheRemoteStandsInForAClosedMainWindowAndGivesItBack)
{
    open({});
    mainWindow.hide();
    windows->standInForMainWindow();
    EXPECT_EQ(message(), "L'enregistrement continue · arrête-le ici");
    lookAtRemote("standing-in");
    clickOn(remote(), cross);
    EXPECT_FALSE(remote());
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST_F(Panels, TheMuteBarIsSplitInTwoAndGrowsUpwardsWhileLive)
{
    open([](AppSettings& settings) { settings.floatingMute = true; });
    auto* mute = shown<FloatingMute>();
    EXPECT_EQ(mute->geometry(), QRect(1642, 1020, 262, 44));
    screenshot(mute, "floating-mute");

    pressAt(mute, {140, 20});
    xdotool("mousemove_relative -- -4 0 mouseup 1");
    EXPECT_FALSE(engine->micEverywhereMuted());
    clickOn(mute, {120, 20});
    ASSERT_TRUE(waitUntil([&] { return engine->discordMicProblem().has_value(); })) << "no voice chat runs here";
    settleViews();
    EXPECT_TRUE(isShown(*engine->discordMicProblem(), mute));
    EXPECT_FALSE(engine->micEverywhereMuted());
    pressAt(mute, {140, 20});
    xdotool("mousemove_relative 2 0 mouseup 1");
    EXPECT_TRUE(engine->micEverywhereMuted());

    engine->goLive();
    clock.advance(65.2);
    settleViews();
    EXPECT_EQ(mute->geometry(), QRect(1638, 990, 262, 74));
    EXPECT_TRUE(isShown("1:05", mute));
    screenshot(mute, "floating-mute-live");
    engine->stopLive();
    settleViews();
    EXPECT_EQ(mute->geometry(), QRect(1638, 1020, 262, 44));
}

TEST_F(Panels, TheMiniPlayerComesWithTheFirstTrackAndDrivesTheMusic)
{
    open({});
    EXPECT_FALSE(shown<FloatingMusic>());
    const QString title = "Un titre bien trop long pour tenir dans le mini-lecteur";
    const QString song = scratchFolder() + '/' + title + ".flac";
    run("ffmpeg", {"-f", "lavfi", "-i", "sine=duration=300:sample_rate=8000", song});
    engine->updateSettings([&](AppSettings& settings) { settings.albumTracks = {AlbumPlayer::trackFor(song)}; });
    settleViews();
    auto* music = shown<FloatingMusic>();
    EXPECT_EQ(music->geometry(), QRect(1604, 906, 300, 74));
    EXPECT_TRUE(isShown(title, music));
    EXPECT_FALSE(find("Morceau suivant")->isEnabled());
    screenshot(music, "floating-music");

    clickOn(find("Lecture"), {10, 10});
    EXPECT_TRUE(waitUntil([&] { return engine->music().isPlaying(); }));
    click("Couper la musique (live et casque)");
    EXPECT_TRUE(settings().albumMuted);
    slide("Volume de la musique dans le live", 0.33);
    EXPECT_NEAR(settings().albumGainDB, -25, 2);
    EXPECT_EQ(settings().albumGainDB, std::round(settings().albumGainDB));
    screenshot(music, "floating-music-playing");

    pressAt(music, {100, 15});
    xdotool("mousemove_relative -- -100 0 mouseup 1");
    click("Réduire le mini-lecteur");
    const QRect compact(1620, 936, 184, 44);
    EXPECT_TRUE(waitUntil([&] { return music->geometry() == compact; }));
    screenshot(music, "floating-music-compact");
    runFor(0.2);
    windows.emplace(*engine, &mainWindow);
    settleViews();
    EXPECT_EQ(shown<FloatingMusic>()->geometry(), compact);

    click("Agrandir le mini-lecteur");
    EXPECT_TRUE(waitUntil([&] { return shown<FloatingMusic>()->size() == FloatingMusic::fullSize; }));
    click("Cacher le mini-lecteur*");
    EXPECT_FALSE(shown<FloatingMusic>());
}
