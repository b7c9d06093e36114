// The YouTube account, and the live chat read with it or with an API key.
#include "PlatformFixture.h"
#include "accounts/ChatHub.h"
#include "accounts/YouTubeAccount.h"
#include "model/AppSettings.h"

namespace vellmore::test {
namespace {

const QString broadcastsRoute = "GET /youtube/v3/liveBroadcasts";
const QString pagesRoute = "GET /youtube/v3/liveChat/messages";
const QString putRoute = "PUT /youtube/v3/videos";
const ServedAnswer quotaError{403, R"({"error":{"message":"quota"}})"};

// A page that holds one super chat.
ServedAnswer page(const QString& text, const QString& nextToken, int interval)
{
    const Json snippet{
        {"type", "superChatEvent"}, {"displayMessage", text}, {"superChatDetails", {{"amountDisplayString", "5 €"}}}};
    const Json item{{"snippet", snippet}, {"authorDetails", {{"displayName", "Léa"}}}};
    return {200, dumpJson({{"items", Json::array({item})}, {"nextPageToken", nextToken}, {"pollingIntervalMillis", interval}})};
}

class YouTube : public PlatformFixture {
protected:
    YouTube()
    {
        server.serveYouTubeAccount();
        server.on("GET /youtube/v3/videos", {200, R"({"items":[{"liveStreamingDetails":{"activeLiveChatId":"chat+1"},
            "snippet":{"title":"Avant","categoryId":"1","description":"gardée","thumbnails":{},"channelId":"c"}}]})"});
        server.on(putRoute, {200, "{}"});
        youtube.onStreamKey = [this](const QString& key, const QString& address) { keys << key + ' ' + address; };
        hub.youtube = &youtube;
        hub.onMessage = [this](const ChatMessage& message) { heard << message.text; };
        hub.onAlert = [this](const TwitchAlert& alert) { heard << *alert.detail; };
    }

    void restore()
    {
        storeTokens("youtube");
        youtube.configure("client");
        ASSERT_TRUE(waitUntil([&] { return !keys.isEmpty(); }));
    }

    void goLiveWithKey()
    {
        AppSettings settings;
        settings.youtubeAPIKey = " k&y ";
        settings.youtubeChannelID = "UC1";
        hub.configure(settings);
        hub.setLive(true);
    }

    YouTubeAccount youtube{clock, browser};
    ChatHub hub{clock};
    QStringList keys;
    QStringList heard;
};

TEST_F(YouTube, SignsInAlthoughTheOldTokensAreRefusedMeanwhile)
{
    youtube.configure("client");
    youtube.signIn();
    EXPECT_TRUE(youtube.state().message.startsWith("Ajoute d'abord l'ID client"));

    Keychain::setSecret("stale", "youtube.refresh");
    youtube.setClientSecret(" s&cret\n");
    server.on(
        "POST /device/code", {200, R"({"device_code":"d","user_code":"WXYZ","verification_url":"https://g.example/device"})"});
    server.onEach("POST /token",
        {{400, R"({"error":"invalid_grant"})"}, {428, R"({"error":"authorization_pending","error_description":"Precondition"})"},
            {200, R"({"access_token":"access-2"})"}});
    server.hold("POST /token");
    youtube.configure("client");
    youtube.signIn();
    ASSERT_TRUE(waitUntil([&] { return youtube.state().code == "WXYZ" && server.count("POST /token") == 1; }));
    server.release("POST /token");
    runFor(0.2);
    EXPECT_EQ(youtube.state().phase, Phase::waiting);

    ASSERT_TRUE(advanceUntil([&] { return !keys.isEmpty(); }));
    EXPECT_EQ(youtube.state().user.displayName, "Chez Ana");
    EXPECT_EQ(keys, QStringList{"yt-key rtmps://127.0.0.1/live2"});
    EXPECT_EQ(server.requests("POST /device/code").at(0).form(),
        Form({{"client_id", "client"}, {"scope", "https://www.googleapis.com/auth/youtube"}}));
    EXPECT_EQ(server.requests("POST /token").back().form()["client_secret"], "s&cret");

    youtube.signOut();
    EXPECT_FALSE(Keychain::secret("youtube.access") || Keychain::secret("youtube.refresh"));
    server.on("POST /token", {403, R"({"error":"access_denied","error_description":"Forbidden"})"});
    youtube.signIn();
    ASSERT_TRUE(advanceUntil([&] { return youtube.state().phase == Phase::failed; }));
    EXPECT_EQ(youtube.state().message, "Connexion YouTube impossible : Forbidden");
}

TEST_F(YouTube, ARestoreWaitsOutAServiceThatIsDownAndSaysWhyGoogleRefused)
{
    const QString channelsRoute = "GET /youtube/v3/channels";
    server.onEach(channelsRoute, {{503}, {200, R"({"items":[{"snippet":{"title":"Chez Ana"}}]})"}});
    storeTokens("youtube");
    youtube.configure("client");
    ASSERT_TRUE(waitUntil([&] { return youtube.state().phase == Phase::failed; }));
    EXPECT_EQ(youtube.state().message, "YouTube injoignable (erreur 503), nouvel essai…");
    clock.advance(4.9);
    runFor(0.05);
    EXPECT_EQ(server.count(channelsRoute), 1u);
    clock.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return youtube.isSignedIn(); }));
    EXPECT_EQ(youtube.state().user.displayName, "Chez Ana");

    youtube.signOut();
    storeTokens("youtube");
    server.on(channelsRoute, ServedAnswer{401});
    server.on("POST /token", {400, R"({"error":"invalid_grant"})"});
    youtube.configure("client");
    ASSERT_TRUE(waitUntil([&] { return youtube.state().phase == Phase::failed; }));
    EXPECT_EQ(youtube.state().message, "Google a refusé la connexion enregistrée : reconnecte ton compte.");
    EXPECT_EQ(Keychain::secret("youtube.refresh"), "refresh-1");
}

TEST_F(YouTube, RenamesTheLiveOnceItAppearsAndOnlyWithTheNewestTitle)
{
    restore();
    server.on(broadcastsRoute, {200, R"({"items":[]})"});
    const auto older = futureOf(youtube.update("Ancien", "Art"));
    ASSERT_TRUE(server.waitFor(broadcastsRoute, 2));
    const auto newer = futureOf(youtube.update(QString(150, u'é'), "JUST CHATTING"));
    ASSERT_TRUE(advanceUntil([&] { return server.count(broadcastsRoute) >= 6; }));
    server.serveYouTubeAccount();
    ASSERT_TRUE(advanceUntil([&] { return newer->has_value(); }));
    EXPECT_EQ(*newer, "à jour");
    EXPECT_FALSE(*older);
    ASSERT_EQ(server.count(putRoute), 1u);
    EXPECT_EQ(server.requests("GET /youtube/v3/videos").at(0).query()["id"], "video&1");
    EXPECT_EQ(bodyOf(server.requests(putRoute)[0]),
        Json({{"id", "video&1"}, {"snippet", {{"title", QString(100, u'é')}, {"categoryId", "22"}, {"description", "gardée"}}}}));

    server.on(putRoute, quotaError);
    EXPECT_EQ(resultOf(youtube.update("Titre", "")), "refusé : quota");
    EXPECT_EQ(bodyOf(server.requests(putRoute).back())["snippet"]["categoryId"], "1");
}

TEST_F(YouTube, AFailedLookupNeverFallsThroughToAnotherBroadcast)
{
    restore();
    server.on(broadcastsRoute, [](const ServedRequest& request) {
        return request.query()["broadcastStatus"] == "active" ? ServedAnswer{503}
                                                              : ServedAnswer{200, R"({"items":[{"id":"next-week"}]})"};
    });
    const double begun = clock.now();
    const auto outcome = futureOf(youtube.update("Titre", ""));
    ASSERT_TRUE(advanceUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ(*outcome, "aucun live trouvé (il apparaît quand le flux arrive chez YouTube)");
    EXPECT_EQ(server.count(broadcastsRoute), 8u);
    EXPECT_EQ(clock.now() - begun, 140);
    EXPECT_EQ(resultOf(youtube.sendChat("salut")), "aucun live YouTube en cours");
}

TEST_F(YouTube, RepliesInTheLiveChat)
{
    const QString route = "POST /youtube/v3/liveChat/messages";
    restore();
    server.onEach(route, {{200, "{}"}, quotaError});
    EXPECT_EQ(resultOf(youtube.sendChat(" \n")), std::nullopt);
    EXPECT_EQ(resultOf(youtube.sendChat(QString("🎤").repeated(250))), std::nullopt);
    EXPECT_EQ(bodyOf(server.requests(route).at(0))["snippet"],
        Json({{"liveChatId", "chat+1"}, {"type", "textMessageEvent"},
            {"textMessageDetails", {{"messageText", QString("🎤").repeated(200)}}}}));
    EXPECT_EQ(resultOf(youtube.sendChat("encore")), "quota");
}

TEST_F(YouTube, ChatWithAKeySkipsTheBacklogAndKeepsItsPlaceThroughErrors)
{
    server.onEach("GET /youtube/v3/search", {{200, R"({"items":[]})"}, {200, R"({"items":[{"id":{"videoId":"v1"}}]})"}});
    server.onEach(pagesRoute,
        {quotaError, page("backlog", "t+1", 2000), quotaError, {502, "<html>"}, page("new", "t2", 12000), quotaError});
    const double begun = clock.now();
    goLiveWithKey();
    ASSERT_TRUE(advanceUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, QStringList({"new", "5 €"}));
    EXPECT_TRUE(hub.messages().back().highlight);
    EXPECT_EQ(server.requests(pagesRoute).at(4).query(),
        Form({{"liveChatId", "chat+1"}, {"part", "snippet,authorDetails"}, {"key", "k&y"}, {"pageToken", "t+1"}}));
    EXPECT_EQ(clock.now() - begun, 30 + 6 + 5 + 6 + 6);
    hub.setLive(false);
    EXPECT_TRUE(hub.notices().isEmpty());
}

TEST_F(YouTube, ChatGivesUpAfterTwentySearches)
{
    goLiveWithKey();
    ASSERT_TRUE(advanceUntil([&] { return !hub.notices().isEmpty(); }));
    EXPECT_EQ(hub.notices()[Platform::youtube], "Chat YouTube : live introuvable");
    EXPECT_EQ(server.count("GET /youtube/v3/search"), 20u);
}

TEST_F(YouTube, ChatPrefersTheAccountAndOutlastsASignOut)
{
    restore();
    server.onEach(pagesRoute, {page("backlog", "t+1", 0), page("lost", "t2", 0), page("new", "t3", 0), quotaError});
    goLiveWithKey();
    hub.setLive(true);
    ASSERT_TRUE(server.waitFor(pagesRoute));
    server.hold(pagesRoute);
    ASSERT_TRUE(advanceUntil([&] { return server.count(pagesRoute) == 2; }));
    youtube.signOut();
    server.release(pagesRoute);
    storeTokens("youtube");
    ASSERT_TRUE(advanceUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, QStringList({"5 €", "new"}));
    const auto request = server.requests(pagesRoute).at(2);
    EXPECT_EQ(request.query(), Form({{"liveChatId", "chat+1"}, {"part", "snippet,authorDetails"}, {"pageToken", "t+1"}}));
    EXPECT_EQ(request.headers["authorization"], "Bearer access-1");
    EXPECT_TRUE(hub.notices().isEmpty());
}

} // namespace
} // namespace vellmore::test
