// From the platforms' sockets through the whole engine: keys, titles, the live's report, and the recorded picture.
#include "base/AppPaths.h"
#include "support/AccountsFixture.h"
#include "support/MediaProbe.h"
#include "support/Opener.h"
#include "support/RtmpServer.h"

#include <QDirIterator>

namespace vellmore::test {
namespace {

using Accounts = AccountsFixture;
using Statuses = std::map<Platform, QString>;

// How many pixels of an area, given in fractions of the picture, are clearly lighter than black.
int litPixels(const QImage& picture, const QRectF& area)
{
    const QImage part = picture.copy(QTransform::fromScale(picture.width(), picture.height()).mapRect(area).toRect());
    int lit = 0;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x)
            lit += qGray(part.pixel(x, y)) > 100;
    }
    return lit;
}

TEST_F(Accounts, ARestoredSignInFillsTheKeysAndJoinsTheChatUntilSignOut)
{
    startSignedIn();
    EXPECT_EQ(Keychain::streamKey(Platform::twitch), "live_42_key");
    EXPECT_EQ(engine->platformsWithKey(), std::set({Platform::twitch, Platform::youtube}));
    EXPECT_EQ(settings().twitchChannel, "ana");
    EXPECT_EQ(twitchChat().received[1], "PASS oauth:access");
    engine->testAlert();
    EXPECT_EQ(engine->chat().messages().back().text, "Merci pour le follow, Ana !");

    engine->signOutTwitch();
    EXPECT_FALSE(engine->chat().canReplyOnTwitch());
    EXPECT_TRUE(waitUntil([&] { return !server.socket("/ws").isOpen(); }));
    engine->updateSettings([](AppSettings& record) { record.kickClientID = " "; });
    EXPECT_FALSE(engine->kick().isSignedIn());
}

TEST_F(Accounts, OnlyASignInJustMadeSwitchesTwitchOn)
{
    startSignedIn();
    EXPECT_EQ(Keychain::streamKey(Platform::twitch), "live_42_key");
    EXPECT_FALSE(destination(Platform::twitch).enabled);
    EXPECT_FALSE(destination(Platform::twitch).server.isEmpty());

    server.on("POST /oauth2/device", {200, R"({"device_code":"d","user_code":"C","verification_uri":"https://t.example/a"})"});
    server.on("POST /oauth2/token", {200, R"({"access_token":"access-2","refresh_token":"refresh-2"})"});
    const Opener browser;
    engine->signIn(Platform::twitch);
    ASSERT_TRUE(waitUntil([&] { return engine->twitch().state().phase == SignInState::Phase::waiting; }));
    clock.advance(5);
    EXPECT_TRUE(waitUntil([&] { return destination(Platform::twitch).enabled; }));
    EXPECT_EQ(browser.take(), "https://t.example/a");
}

TEST_F(Accounts, ALoginThatTwitchRefusesRenewsTheTokenAndARefusedRenewalLeavesTheChatReadable)
{
    server.on("POST /oauth2/token", {200, R"({"access_token":"access-2","refresh_token":"refresh-2","expires_in":14400})"});
    startSignedIn();
    const auto lastChatSaid = [&](const QString& line) {
        return waitUntil([&] { return server.sockets("/irc").back()->received.contains(line); });
    };
    twitchChat().send(":tmi.twitch.tv NOTICE * :Login authentication failed");
    EXPECT_TRUE(lastChatSaid("PASS oauth:access-2"));
    EXPECT_TRUE(waitUntil([&] { return engine->chat().canReplyOnTwitch(); }));

    server.on("POST /oauth2/token", {400, R"({"status":400,"message":"Invalid refresh token"})"});
    twitchChat().send(":tmi.twitch.tv NOTICE * :Login authentication failed");
    ASSERT_TRUE(waitUntil([&] { return engine->twitch().state().phase == SignInState::Phase::failed; }));
    EXPECT_EQ(engine->twitch().state().message, "Twitch a refusé de renouveler ta connexion : reconnecte ton compte.");
    EXPECT_EQ(engine->chat().messages().back().text, "Chat Twitch en lecture seule : reconnecte ton compte dans les réglages.");
    EXPECT_TRUE(waitUntil([&] {
        const QStringList& said = server.sockets("/irc").back()->received;
        return said.size() == 4 && said[2].startsWith("NICK justinfan");
    }));
    EXPECT_FALSE(engine->chat().canReplyOnTwitch());
}

TEST_F(Accounts, EachPlatformReportsWhatBecameOfTheTitle)
{
    startSignedIn([](AppSettings& initial) { initial.liveTitle = "  "; });
    engine->updateSettings([](AppSettings& record) { record.liveCategory.clear(); });
    engine->applyChannelInfo();
    EXPECT_TRUE(engine->channelStatus().empty());

    server.on("PATCH /public/v1/channels", ServedAnswer{500});
    server.on("GET /helix/search/categories", {200, R"({"data":[{"id":"9","name":"Just Chatting"}]})"});
    server.hold("GET /youtube/v3/liveBroadcasts");
    engine->updateSettings([](AppSettings& record) {
        record.liveTitle = "Ce soir";
        record.liveCategory = "JUST CHATTING";
    });
    engine->applyChannelInfo();
    engine->applyChannelInfo();
    const Statuses expected{{Platform::twitch, "à jour · Just Chatting"}, {Platform::kick, "refusé : erreur 500"},
        {Platform::youtube, "envoi… (dès que le live apparaît chez YouTube)"}};
    EXPECT_TRUE(waitUntil([&] { return engine->channelStatus() == expected; }));
    EXPECT_EQ(server.requests("GET /public/v1/categories").at(0).query()["q"], "Just Chatting");

    engine->signOut(Platform::youtube);
    EXPECT_EQ(engine->channelStatus().at(Platform::youtube), "non connecté");
    // The engine then goes with these requests still in flight.
    engine->applyChannelInfo();
    EXPECT_EQ(engine->channelStatus().at(Platform::youtube), "non connecté (Réglages → Compte YouTube)");
}

TEST_F(Accounts, ALiveOfAMinuteEndsWithItsReport)
{
    const RtmpServer ingest;
    startSignedIn([](AppSettings& initial) { initial.liveTitle = "Ce soir"; });
    goLiveTo(ingest.url());
    EXPECT_TRUE(server.waitFor("PATCH /helix/channels"));
    EXPECT_TRUE(server.waitFor("GET /youtube/v3/liveChat/messages"));
    clock.advance(59);
    engine->stopLive();
    EXPECT_FALSE(engine->liveSummary());
    engine->showAlert({TwitchAlert::Kind::follow, "between two lives"});
    ASSERT_TRUE(waitUntil([&] { return !ingest.isPublishing("live_42_key"); }));

    engine->goLive();
    twitchChat().send(":bob!b@b PRIVMSG #ana :salut\r\n:bob!b@b PRIVMSG #ana :encore");
    server.socket("/ws").send(PlatformStandIn::twitchFollow("Léa"));
    ASSERT_TRUE(waitUntil([&] { return engine->chat().messages().size() == 4; }));
    ASSERT_TRUE(waitUntil(
        [&] {
            engine->refreshStats();
            return !engine->destinationStats().empty() && engine->destinationStats().at(Platform::twitch).kbps > 0;
        },
        120));
    ingest.drop("live_42_key");
    ASSERT_TRUE(waitUntil([&] { return engine->banner().value_or("").contains("a décroché"); }));
    clock.advance(60);
    engine->stopLive();

    ASSERT_TRUE(engine->liveSummary());
    const LiveSummary summary = *engine->liveSummary();
    EXPECT_EQ(summary.platforms, std::vector{Platform::twitch});
    EXPECT_EQ(summary.totalMessages(), 2);
    EXPECT_EQ(summary.follows, 1);
    EXPECT_EQ(summary.reconnections, 1);
    EXPECT_TRUE(summary.averageKbps(Platform::twitch));
    EXPECT_FALSE(summary.recorded);
}

TEST_F(Accounts, AChatLineAndAnAlertReachTheRecordedPicture)
{
    const QRectF chatArea(0.02, 0.45, 0.24, 0.5);
    const QRectF alertArea(0.3, 0.02, 0.4, 0.25);
    startSignedIn([](AppSettings& initial) {
        for (StudioScene& scene : initial.scenes) {
            scene.horizontal = SceneFormat(CanvasFormat::horizontal);
            scene.horizontal.showCamera = false;
            scene.horizontal.showChat = true;
        }
    });
    // Records while `act` runs, and gives the lit pixels of the area at its brightest.
    const auto recordedIn = [&](const QRectF& area, const std::function<void()>& act) {
        QDir(AppPaths::recordings()).removeRecursively();
        engine->startRecording();
        act();
        runFor(4);
        bool finished = false;
        engine->stopRecording([&] { finished = true; });
        EXPECT_TRUE(waitUntil([&] { return finished; }, 120));
        const QString movie = QDirIterator(AppPaths::recordings(), {"*.mov"}, QDir::Files, QDirIterator::Subdirectories).next();
        return std::max(litPixels(pictureAt(movie, probe(movie).duration / 2), area), litPixels(lastPicture(movie), area));
    };
    const auto linesReach = [&](std::size_t count) {
        EXPECT_TRUE(waitUntil([&] { return engine->chat().messages().size() == count; }));
    };

    EXPECT_EQ(recordedIn(chatArea.united(alertArea), [] {}), 0);
    EXPECT_GT(
        recordedIn(chatArea, [&] { twitchChat().send(":bob!b@b PRIVMSG #ana :Bonsoir tout le monde"), linesReach(1); }), 500);
    EXPECT_GT(
        recordedIn(alertArea, [&] { server.socket("/ws").send(PlatformStandIn::twitchFollow("Léa")), linesReach(2); }), 2000);
}

} // namespace
} // namespace vellmore::test
