#include "PlatformFixture.h"
#include "accounts/TwitchAccount.h"
#include "base/AppInfo.h"
#include "base/AppPaths.h"
#include "base/Log.h"
#include "platform/net/Fetch.h"

namespace vellmore::test {
namespace {

const QString tokenRoute = "POST /oauth2/token";
const QString searchRoute = "GET /helix/search/categories";
const QString subscribeRoute = "POST /helix/eventsub/subscriptions";
const ServedAnswer pending{400, R"({"status":400,"message":"authorization_pending"})"};
const ServedAnswer newTokens{200, R"({"access_token":"access-2","refresh_token":"refresh-2"})"};

class Twitch : public PlatformFixture {
protected:
    Twitch()
    {
        server.serveTwitchAccount();
        twitch.onStreamKey = [this](const QString& key, bool newSignIn) { keys << key + (newSignIn ? " new" : " restored"); };
        twitch.onAlert = [this](const TwitchAlert& alert) { thanked << alert.user; };
    }

    void offerCode(const QByteArray& more = {})
    {
        server.on("POST /oauth2/device",
            {200, R"({"device_code":"d+1","user_code":"ABCD","verification_uri":"https://t.example/a")" + more + '}'});
    }

    void restore()
    {
        storeTokens("twitch");
        twitch.configure("client");
        server.socket("/ws");
    }

    Phase phase() const { return twitch.state().phase; }

    TwitchAccount twitch{clock, browser};
    QStringList keys;
    QStringList thanked;
};

TEST_F(Twitch, SignsInWithADeviceCodeAndLogsNothingPrivate)
{
    offerCode(R"(,"interval":-3)");
    server.onEach(tokenRoute, {pending, {400, R"({"message":"slow_down"})"}, newTokens});
    twitch.configure(" client\t");
    twitch.signIn();
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::waiting; }));
    EXPECT_EQ(twitch.state().code, "ABCD");
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://t.example/a")});

    const double shown = clock.now();
    ASSERT_TRUE(advanceUntil([&] { return phase() == Phase::signedIn; }));
    EXPECT_EQ(clock.now() - shown, 15);
    server.socket("/ws");
    EXPECT_EQ(server.requests(tokenRoute).at(0).form(),
        Form({{"client_id", "client"}, {"device_code", "d+1"}, {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
            {"scopes",
                "channel:read:stream_key channel:manage:broadcast chat:read chat:edit moderator:read:followers "
                "channel:read:subscriptions bits:read"}}));
    const auto keyRequest = server.requests("GET /helix/streams/key").at(0);
    EXPECT_EQ(keyRequest.query()["broadcaster_id"], "42");
    EXPECT_EQ(keyRequest.headers["client-id"], "client");
    EXPECT_EQ(keyRequest.headers["authorization"], "Bearer access-2");
    EXPECT_EQ(server.requests("GET /oauth2/validate").at(0).headers["authorization"], "OAuth access-2");
    EXPECT_EQ(twitch.user(), AccountUser({"42", "ana", "Ana"}));
    EXPECT_EQ(keys, QStringList{"live_42_key new"});
    EXPECT_EQ(twitch.title(), "Hier");
    EXPECT_EQ(Keychain::secret("twitch.refresh"), "refresh-2");

    flushLogs();
    const QByteArray log = readFile(AppPaths::support() + "/twitch-debug.log").value_or("");
    EXPECT_TRUE(log.contains("clé reçue (11 caractères)"));
    for (const char* secret : {"ana", "access-", "refresh-", "live_42"})
        EXPECT_FALSE(log.contains(secret)) << secret;
}

TEST_F(Twitch, EachFailedSignInSaysWhy)
{
    const auto failure = [&] {
        twitch.cancelSignIn();
        twitch.signIn();
        EXPECT_TRUE(advanceUntil([&] { return phase() == Phase::failed; }));
        return twitch.state().message;
    };
    twitch.configure("  ");
    EXPECT_TRUE(failure().startsWith("Ajoute d'abord ton Client ID"));
    twitch.configure("client");
    const std::vector<std::pair<ServedAnswer, QString>> offers{
        {{400, R"({"message":"invalid client"})"}, "de ton appli sur dev.twitch.tv, et que son type est « Public »."},
        {{502, "<html>"}, "Connexion Twitch impossible : réponse inattendue de Twitch"},
        {{200, R"({"device_code":"d","user_code":"U","verification_uri":"file:///bin/sh"})"}, "réponse inattendue de Twitch"},
        {ServedAnswer::dropped(), "Connexion Twitch impossible : la connexion réseau a été perdue"}};
    for (const auto& [answer, ending] : offers) {
        server.on("POST /oauth2/device", answer);
        EXPECT_TRUE(failure().endsWith(ending)) << twitch.state().message;
    }
    EXPECT_TRUE(opened.isEmpty());

    offerCode(R"(,"interval":99999999999,"expires_in":12)");
    server.on(tokenRoute, pending);
    EXPECT_EQ(failure(), "Le code a expiré, recommence.");
    EXPECT_EQ(server.count(tokenRoute), 3u);
    server.on(tokenRoute, {400, "[]"});
    EXPECT_EQ(failure(), "Connexion Twitch impossible : connexion refusée");
    server.on(tokenRoute, newTokens);
    server.on("GET /helix/users", {200, R"({"data":[{"id":42}]})"});
    EXPECT_EQ(failure(), "Connexion Twitch impossible : profil Twitch introuvable");
}

TEST_F(Twitch, RequestsThatMeetAnExpiredTokenShareOneRenewalAndRetryOnce)
{
    restore();
    server.on(tokenRoute, newTokens);
    server.on("PATCH /helix/channels", [](const ServedRequest& request) {
        return ServedAnswer{request.headers["authorization"] == "Bearer access-2" ? 204 : 401};
    });
    const auto first = futureOf(twitch.update("Un", ""));
    EXPECT_EQ(resultOf(twitch.update("Deux", "")), "à jour");
    EXPECT_TRUE(waitUntil([&] { return *first == "à jour"; }));
    ASSERT_EQ(server.count(tokenRoute), 1u);
    EXPECT_EQ(server.requests(tokenRoute)[0].form(),
        Form({{"client_id", "client"}, {"grant_type", "refresh_token"}, {"refresh_token", "refresh-1"}}));

    server.on("PATCH /helix/channels", ServedAnswer{401});
    EXPECT_EQ(resultOf(twitch.update("Trois", "")), "refusé : erreur 401");
    EXPECT_EQ(server.count(tokenRoute), 2u);
}

TEST_F(Twitch, NothingInFlightOutlivesASignOut)
{
    for (const QString& held : {tokenRoute, QString("GET /oauth2/validate")}) {
        storeTokens("twitch");
        server.onEach("GET /helix/streams/key", {{401}, {200}});
        server.on(tokenRoute, newTokens);
        server.hold(held);
        twitch.configure("client");
        ASSERT_TRUE(server.waitFor(held));
        twitch.signOut();
        server.release(held);
        runFor(0.2);
        EXPECT_EQ(phase(), Phase::signedOut);
        EXPECT_FALSE(Keychain::secret("twitch.access") || Keychain::secret("twitch.refresh"));
        EXPECT_TRUE(server.sockets("/ws").empty());
    }
}

TEST_F(Twitch, UpdatesTheChannelWithTheCategoryOfThatName)
{
    EXPECT_EQ(resultOf(twitch.update("Titre", "")), "non connecté");
    restore();
    server.on(searchRoute, {200, R"({"data":[{"id":"1","name":"Dungeons"},{"id":2},{"id":"3","name":"Dungeons & Dragons"}]})"});
    EXPECT_EQ(resultOf(twitch.update(" Ce soir\n", " dungeons & dragons")), "à jour · Dungeons & Dragons");
    EXPECT_EQ(server.requests(searchRoute).at(0).query(), Form({{"query", "dungeons & dragons"}, {"first", "10"}}));
    EXPECT_EQ(bodyOf(server.requests("PATCH /helix/channels").at(0)), Json({{"title", "Ce soir"}, {"game_id", "3"}}));

    server.on(searchRoute, ServedAnswer{500});
    EXPECT_EQ(resultOf(twitch.update("Demain", "Zork")), "à jour · catégorie « Zork » introuvable sur Twitch");
    EXPECT_EQ(resultOf(twitch.update(" ", "Zork")), "rien à changer");

    server.on("PATCH /helix/channels", {429, R"({"error":"Too Many Requests"})"});
    twitch.saveChannel();
    ASSERT_TRUE(waitUntil([&] { return twitch.channelMessage().has_value(); }));
    EXPECT_EQ(twitch.channelMessage(), "Twitch a refusé la mise à jour : Too Many Requests");
    EXPECT_EQ(bodyOf(server.requests("PATCH /helix/channels").back()), Json({{"title", "Demain"}, {"game_id", "3"}}));
}

TEST_F(Twitch, ANewerSearchDiscardsAnOlderAnswer)
{
    restore();
    server.on(searchRoute, {200, R"({"data":[{"id":"1","name":"Fortnite"}]})"});
    server.hold(searchRoute);
    const auto older = twitch.searchCategories("fort");
    ASSERT_TRUE(server.waitFor(searchRoute));
    twitch.searchCategories("  ");
    server.release(searchRoute);
    ASSERT_TRUE(waitUntil([&] { return older.isReady(); }));
    EXPECT_TRUE(twitch.categoryResults().empty());
    twitch.searchCategories("fortn");
    EXPECT_TRUE(waitUntil([&] { return twitch.categoryResults().size() == 1; }));
}

TEST_F(Twitch, AlertsSurviveAMoveOfTheSession)
{
    restore();
    ServedSocket& first = server.socket("/ws");
    server.onEach(subscribeRoute, {{202}, {403}, {202}, {500}, {202}, {409}});
    for (const char* noise : {"{", "[]", R"({"metadata":{"message_type":7}})", R"({"metadata":{"message_type":"notification"}})"})
        first.send(noise);
    first.send(PlatformStandIn::twitchWelcome("s1"));
    ASSERT_TRUE(waitUntil([&] { return twitch.alertsStatus().has_value(); }));
    EXPECT_EQ(twitch.alertsStatus(), "Certaines alertes Twitch sont indisponibles (channel.subscribe, channel.cheer).");
    EXPECT_EQ(bodyOf(server.requests(subscribeRoute).at(0)), *parseJson(R"({"type":"channel.follow","version":"2",
        "condition":{"broadcaster_user_id":"42","moderator_user_id":"42"},"transport":{"method":"websocket","session_id":"s1"}})"));
    EXPECT_EQ(bodyOf(server.requests(subscribeRoute).at(4))["condition"], Json({{"to_broadcaster_user_id", "42"}}));

    first.send(R"({"metadata":{"message_type":"session_reconnect"},"payload":{"session":{"reconnect_url":")"
        + server.socketUrl("/moved") + R"("}}})");
    ServedSocket& second = server.socket("/moved");
    first.send(PlatformStandIn::twitchFollow("Between"));
    ASSERT_TRUE(waitUntil([&] { return !thanked.isEmpty(); }));
    second.send(PlatformStandIn::twitchWelcome("s2"));
    second.send(PlatformStandIn::twitchFollow("After"));
    ASSERT_TRUE(waitUntil([&] { return !twitch.alertsStatus() && !first.isOpen(); }));
    EXPECT_EQ(thanked, QStringList({"Between", "After"}));
    EXPECT_EQ(first.closeCode(), 1001);
}

TEST_F(Twitch, LostAlertsComeBackUnlessAPermissionIsMissing)
{
    restore();
    server.on("GET /oauth2/validate", {401, R"({"message":"invalid access token"})"});
    server.socket("/ws").drop();
    ASSERT_TRUE(waitUntil([&] { return twitch.alertsStatus() == "Alertes Twitch déconnectées, reconnexion…"; }));
    clock.advance(5);
    server.socket("/ws", 1).send(PlatformStandIn::twitchWelcome("s2"));
    ASSERT_TRUE(waitUntil([&] { return !twitch.alertsStatus(); }));

    server.on("GET /oauth2/validate", {200, R"({"scopes":["moderator:read:followers","channel:read:subscriptions"]})"});
    server.socket("/ws", 1).drop();
    ASSERT_TRUE(advanceUntil([&] { return twitch.alertsNeedReconnect(); }));
    EXPECT_EQ(twitch.alertsStatus(), "Reconnecte ton compte Twitch pour activer les alertes de follow.");
    runFor(0.1);
    EXPECT_EQ(server.sockets("/ws").size(), 2u);
}

TEST_F(Twitch, SilentAlertsAreReplacedOnceTheirKeepaliveHasPassed)
{
    restore();
    // A welcome that never comes.
    server.socket("/ws").fallSilent();
    clock.advance(29.9);
    EXPECT_FALSE(twitch.alertsStatus());
    clock.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return twitch.alertsStatus() == "Alertes Twitch déconnectées, reconnexion…"; }));
    clock.advance(5);

    ServedSocket& second = server.socket("/ws", 1);
    second.send(
        R"({"metadata":{"message_type":"session_welcome"},"payload":{"session":{"id":"s2","keepalive_timeout_seconds":20}}})");
    ASSERT_TRUE(server.waitFor("POST /helix/eventsub/subscriptions", 5));
    ASSERT_TRUE(waitUntil([&] { return !twitch.alertsStatus(); }));
    clock.advance(20);
    second.send(R"({"metadata":{"message_type":"session_keepalive"},"payload":{}})");
    runFor(0.05);
    second.fallSilent();
    clock.advance(24.9);
    EXPECT_FALSE(twitch.alertsStatus());
    clock.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return twitch.alertsStatus() == "Alertes Twitch déconnectées, reconnexion…"; }));
    EXPECT_TRUE(waitUntil([&] { return !second.isOpen(); }));
    clock.advance(5);
    server.socket("/ws", 2).send(PlatformStandIn::twitchWelcome("s3"));
    EXPECT_TRUE(waitUntil([&] { return !twitch.alertsStatus(); }));
}

TEST_F(Twitch, TokensAreRenewedAheadOfTheirEndUntilTwitchRefuses)
{
    int renewed = 0;
    int refused = 0;
    twitch.onTokenRenewed = [&] { ++renewed; };
    twitch.onTokenRefused = [&] { ++refused; };
    // The validation tells how long the token has left: the first lasts 2000 s, the next ones an hour.
    std::map<QString, std::pair<double, double>> lives{{"access-1", {clock.now(), 2000}}};
    server.on("GET /oauth2/validate", [&](const ServedRequest& request) {
        const auto [born, life] = lives[request.headers["authorization"].section(' ', 1)];
        const int left = int(life - (clock.now() - born));
        return ServedAnswer{200,
            QByteArray(R"({"scopes":["moderator:read:followers","channel:read:subscriptions","bits:read"],)") + R"("expires_in":)"
                + QByteArray::number(left) + '}'};
    });
    const std::vector<ServedAnswer> answers{{200, R"({"access_token":"access-2","refresh_token":"refresh-2","expires_in":3600})"},
        {502}, {503}, {200, R"({"access_token":"access-3","refresh_token":"refresh-3","expires_in":3600})"},
        {400, R"({"status":400,"message":"Invalid refresh token"})"}};
    std::vector<double> asked;
    server.on(tokenRoute, [&](const ServedRequest&) {
        asked.push_back(clock.now());
        const ServedAnswer& answer = answers[std::min(asked.size(), answers.size()) - 1];
        if (const auto token = asString(member(bodyOf({.body = answer.body}), "access_token")))
            lives[*token] = {clock.now(), 3600};
        return answer;
    });
    restore();
    // Five minutes before its end.
    clock.advance(1699);
    runFor(0.05);
    EXPECT_EQ(server.count(tokenRoute), 0u);
    clock.advance(1);
    ASSERT_TRUE(server.waitFor(tokenRoute));
    ASSERT_TRUE(waitUntil([&] { return renewed == 1; }));
    EXPECT_EQ(twitch.accessToken(), "access-2");
    EXPECT_EQ(server.requests(tokenRoute)[0].form()["refresh_token"], "refresh-1");

    // The service is down: tried again 5, then 10 s later. The clock moves by steps, as an answer takes its time to land.
    clock.advance(3300);
    for (int step = 0; step < 60 && asked.size() < 4; ++step) {
        runFor(0.02);
        clock.advance(1);
    }
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_NEAR(asked[2] - asked[1], 5, 2);
    EXPECT_NEAR(asked[3] - asked[2], 10, 2);
    ASSERT_TRUE(waitUntil([&] { return renewed == 2; }));
    EXPECT_EQ(twitch.accessToken(), "access-3");
    EXPECT_EQ(phase(), Phase::signedIn);

    clock.advance(3300);
    ASSERT_TRUE(waitUntil([&] { return refused == 1; }));
    EXPECT_EQ(twitch.state().message, "Twitch a refusé de renouveler ta connexion : reconnecte ton compte.");
    EXPECT_TRUE(waitUntil([&] { return !server.socket("/ws").isOpen(); }));
    clock.advance(3600 * 3);
    runFor(0.05);
    EXPECT_EQ(server.count(tokenRoute), 5u);
}

TEST_F(Twitch, ARestoreWaitsOutTheNetworkAndGivesUpOnlyWhenTwitchRefuses)
{
    const QString usersRoute = "GET /helix/users";
    const QString api = AppInfo::value("twitch.api");
    AppInfo::setValue("twitch.api", "http://never.invalid/helix/");
    storeTokens("twitch");
    twitch.configure("client");
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::failed; }));
    EXPECT_TRUE(twitch.state().message.startsWith("Twitch injoignable (serveur introuvable")) << twitch.state().message;

    // Any server that answers means the network is back: no need to wait the 5 s out.
    AppInfo::setValue("twitch.api", api);
    server.onEach(usersRoute, {{502}, {503}, {200, R"({"data":[{"id":"42","login":"ana"}]})"}});
    const auto answerElsewhere = [&] { EXPECT_EQ(resultOf(net::fetch({.url = server.url("/elsewhere")}, {})).status, 404); };
    answerElsewhere();
    ASSERT_TRUE(waitUntil([&] { return twitch.state().message.contains("erreur 502"); })) << twitch.state().message;

    // A service that is down is only tried again later, 10 s and then 20 s.
    answerElsewhere();
    for (const auto& [wait, said] : {std::pair{10.0, "erreur 503"}, std::pair{20.0, ""}}) {
        const std::size_t sent = server.count(usersRoute);
        clock.advance(wait - 0.1);
        runFor(0.05);
        EXPECT_EQ(server.count(usersRoute), sent);
        clock.advance(0.1);
        ASSERT_TRUE(server.waitFor(usersRoute, sent + 1));
        ASSERT_TRUE(waitUntil([&] { return twitch.state().message.contains(said); })) << twitch.state().message;
    }
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::signedIn; }));
    server.socket("/ws");

    twitch.signOut();
    storeTokens("twitch");
    server.on(usersRoute, ServedAnswer{401});
    server.on(tokenRoute, {400, R"({"status":400,"message":"Invalid refresh token"})"});
    twitch.configure("client");
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::failed; }));
    EXPECT_EQ(twitch.state().message, "Twitch a refusé la connexion enregistrée : reconnecte ton compte.");
    clock.advance(600);
    runFor(0.05);
    EXPECT_EQ(server.count(usersRoute), 4u);
    EXPECT_EQ(Keychain::secret("twitch.refresh"), "refresh-1");
}

TEST_F(Twitch, AStreamKeyThatCannotBeReadLeavesTheSignInAndTheAlerts)
{
    server.on("GET /helix/streams/key", {403, R"({"message":"Missing scope: channel:read:stream_key"})"});
    restore();
    EXPECT_EQ(phase(), Phase::signedIn);
    EXPECT_EQ(twitch.keyProblem(), "Clé de stream non récupérée : Missing scope: channel:read:stream_key");
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_EQ(twitch.title(), "Hier");
}

} // namespace
} // namespace vellmore::test
