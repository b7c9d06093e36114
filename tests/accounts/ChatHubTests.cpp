// Twitch's chat over a real WebSocket, and Kick's through the real browser engine.
#include "PlatformFixture.h"
#include "accounts/ChatHub.h"
#include "model/AppSettings.h"

#include <QRegularExpression>

namespace vellmore::test {
namespace {

class Chat : public PlatformFixture {
protected:
    void configure(const QString& twitchChannel, const QString& kickChannel = {})
    {
        AppSettings settings;
        settings.twitchChannel = twitchChannel;
        settings.kickChannel = kickChannel;
        hub.configure(settings);
        clock.advance(0);
    }

    ServedSocket& irc(std::size_t index) { return server.socket("/irc", index, 4); }
    ServedSocket& kickSocket(std::size_t index) { return server.socket("/pusher", index, 1); }
    // Kick's pop-out page as far as its chat goes: one socket, whose every frame the page acknowledges, and that the
    // page never opens again.
    ServedAnswer kickPage() const
    {
        const QString html = "<script>const s = new WebSocket('" + server.socketUrl("/pusher")
            + "'); s.onopen = () => s.send(`${s instanceof WebSocket} ${WebSocket.OPEN}`);"
              " s.onmessage = () => s.send('heard');</script>";
        return {200, html.toUtf8(), {{"Content-Type", "text/html"}}};
    }
    bool noticeBecomes(Platform platform, const QString& text)
    {
        return waitUntil([&] { return hub.notices().value(platform) == text; }, 120);
    }

    ChatHub hub{clock};
};

TEST_F(Chat, ReadsTwitchAnonymouslyAndKeepsTheLastLinesOfAFlood)
{
    int counted = 0;
    hub.onMessage = [&](const ChatMessage&) { ++counted; };
    configure(" https://www.twitch.tv/Ana\r\n");
    configure(" https://www.twitch.tv/Ana\r\n");
    ServedSocket& socket = irc(0);
    EXPECT_TRUE(socket.received.join('|').contains(
        QRegularExpression(R"(^CAP REQ :twitch.tv/tags\|PASS [A-Z]{10}\|NICK justinfan\d{5}\|JOIN #ana$)")));
    EXPECT_EQ(hub.sendOnTwitch("not allowed"), "connecte ton compte Twitch pour répondre");

    for (int line = 0; line < 3000; line += 2)
        socket.send(QString(":a!a@a PRIVMSG #ana :%1\r\n\r\n:b!b@b PRIVMSG #ana :%2\r\n").arg(line).arg(line + 1));
    socket.send(":c!c@c PRIVMSG #ana :" + QString(500'000, 'x') + "\r\nPING :tmi.twitch.tv");
    ASSERT_TRUE(waitUntil([&] { return socket.received.size() == 5; }));
    EXPECT_EQ(socket.received.last(), "PONG :tmi.twitch.tv");
    EXPECT_EQ(counted, 3001);
    ASSERT_EQ(hub.messages().size(), 300u);
    EXPECT_EQ(hub.messages().front().text, "2701");
    EXPECT_LE(hub.messages().back().text.size(), 2000);

    configure("");
    ASSERT_TRUE(waitUntil([&] { return !socket.isOpen(); }));
    EXPECT_EQ(server.sockets("/irc").size(), 1u);
    EXPECT_TRUE(hub.notices().isEmpty());
}

TEST_F(Chat, RepliesOnTwitchInOneCommandAndReconnectsWithTheCurrentToken)
{
    QString token = "first";
    hub.currentTwitchToken = [&] { return token; };
    hub.setTwitchAuth("ana", token);
    configure("Ana");
    EXPECT_EQ(irc(0).received.mid(1, 2), QStringList({"PASS oauth:first", "NICK ana"}));
    ASSERT_TRUE(waitUntil([&] { return hub.canReplyOnTwitch(); }));
    EXPECT_EQ(hub.sendOnTwitch(" \n"), std::nullopt);
    EXPECT_EQ(hub.sendOnTwitch(" salut\r\nJOIN #other\n"), std::nullopt);
    EXPECT_EQ(server.socket("/irc", 0, 5).received.last(), "PRIVMSG #ana :salut  JOIN #other");
    EXPECT_EQ(hub.messages().at(0).user, "ana");

    token = "renewed";
    irc(0).drop();
    ASSERT_TRUE(noticeBecomes(Platform::twitch, "Chat Twitch déconnecté, reconnexion…"));
    EXPECT_FALSE(hub.canReplyOnTwitch());
    EXPECT_EQ(hub.sendOnTwitch("into the void"), "chat déconnecté, reconnexion…");
    EXPECT_EQ(hub.messages().size(), 1u);
    clock.advance(5);
    EXPECT_EQ(irc(1).received[1], "PASS oauth:renewed");
    EXPECT_TRUE(hub.notices().isEmpty());
    EXPECT_TRUE(hub.canReplyOnTwitch());

    hub.setTwitchAuth({}, {});
    EXPECT_TRUE(irc(2).received[2].startsWith("NICK justinfan"));
    EXPECT_FALSE(hub.canReplyOnTwitch());
}

TEST_F(Chat, ASilentTwitchChatIsProbedAndReplacedAfterLongerAndLongerWaits)
{
    configure("ana");
    ServedSocket& first = irc(0);
    clock.advance(60);
    ASSERT_TRUE(waitUntil([&] { return first.received.size() == 5; }));
    EXPECT_EQ(first.received.last(), "PING :tmi.twitch.tv");
    first.send("PONG :tmi.twitch.tv");
    runFor(0.05);
    clock.advance(10);
    EXPECT_TRUE(hub.notices().isEmpty());

    first.fallSilent();
    clock.advance(50 + 10);
    ASSERT_TRUE(noticeBecomes(Platform::twitch, "Chat Twitch déconnecté, reconnexion…"));
    EXPECT_TRUE(waitUntil([&] { return !first.isOpen(); }));
    // Waits of 5, 10 and 20 s while each new connection fails before a word, and 5 s again once one has spoken.
    for (const double wait : {5, 10, 20, 5}) {
        const std::size_t opened = server.sockets("/irc").size();
        clock.advance(wait - 0.1);
        runFor(0.05);
        ASSERT_EQ(server.sockets("/irc").size(), opened) << wait;
        clock.advance(0.1);
        ServedSocket& next = irc(opened);
        if (wait == 20)
            next.send(":tmi.twitch.tv 001 justinfan12345 :Welcome, GLHF!");
        next.drop();
        ASSERT_TRUE(noticeBecomes(Platform::twitch, "Chat Twitch déconnecté, reconnexion…"));
    }
}

TEST_F(Chat, ALoginThatTwitchRefusesWaitsForARenewedToken)
{
    QString token = "expired";
    int refusals = 0;
    hub.currentTwitchToken = [&] { return token; };
    hub.onTwitchLoginRefused = [&] { ++refusals; };
    hub.setTwitchAuth("ana", token);
    configure("ana");
    irc(0).send(":tmi.twitch.tv NOTICE * :Login authentication failed");
    ASSERT_TRUE(noticeBecomes(Platform::twitch, "Chat Twitch déconnecté, reconnexion…"));
    EXPECT_EQ(refusals, 1);
    EXPECT_FALSE(hub.canReplyOnTwitch());

    token = "renewed";
    hub.twitchTokenRenewed();
    EXPECT_EQ(irc(1).received[1], "PASS oauth:renewed");
    hub.twitchTokenRenewed();
    runFor(0.1);
    EXPECT_EQ(server.sockets("/irc").size(), 2u);
}

TEST_F(Chat, ListensInOnKicksOwnPageAndReopensItWhenItsSocketDoesNotComeBack)
{
    const QString pageRoute = "GET /popout/a%3Fb/chat";
    server.on(pageRoute, kickPage());
    std::vector<TwitchAlert> alerts;
    hub.onAlert = [&](const TwitchAlert& alert) { alerts.push_back(alert); };
    configure("", " " + server.url("/A?b"));
    EXPECT_EQ(hub.notices()[Platform::kick], "Chat Kick : connexion…");
    ServedSocket& socket = kickSocket(0);
    EXPECT_EQ(socket.received[0], "true 1");
    ASSERT_TRUE(noticeBecomes(Platform::kick, ""));

    configure("", "a?b");
    socket.send(
        R"({"event":"App\\Events\\ChatMessageEvent","data":"{\"content\":\"hé [emote:37:KEKW]\",\"sender\":{\"username\":\"léa\"}}"})");
    socket.send(R"({"event":"App\\Events\\SubscriptionEvent","data":"{\"username\":\"max\"}"})");
    ASSERT_TRUE(waitUntil([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts[0], TwitchAlert({TwitchAlert::Kind::subscription, "max"}));
    ASSERT_EQ(hub.messages().size(), 1u);
    EXPECT_EQ(hub.messages()[0].user + ' ' + hub.messages()[0].text, "léa hé :KEKW:");

    // The page's code would open its socket again at once; this one never does. The page is opened again once the
    // socket has had 30 s to come back and the first wait of 5 s has passed.
    socket.drop();
    ASSERT_TRUE(noticeBecomes(Platform::kick, "Chat Kick : reconnexion…"));
    clock.advance(30 + 5 - 0.5);
    runFor(0.3);
    EXPECT_EQ(server.count(pageRoute), 1u);
    clock.advance(0.5);
    EXPECT_EQ(hub.notices()[Platform::kick], "Chat Kick : reconnexion…");
    kickSocket(1);
    ASSERT_TRUE(noticeBecomes(Platform::kick, ""));
    EXPECT_EQ(server.count(pageRoute), 2u);

    configure("", "");
    EXPECT_TRUE(hub.notices().isEmpty());
}

TEST_F(Chat, AKickSocketThatFallsSilentIsToldFromAQuietChannel)
{
    server.on("GET /popout/ana/chat", kickPage());
    configure("", "ana");
    ServedSocket& socket = kickSocket(0);
    ASSERT_TRUE(noticeBecomes(Platform::kick, ""));
    const auto sendAndWait = [&](const QString& frame) {
        const auto heard = socket.received.size() + 1;
        socket.send(frame);
        ASSERT_TRUE(waitUntil([&] { return socket.received.size() == heard; }));
    };
    sendAndWait(R"({"event":"pusher:connection_established","data":"{\"socket_id\":\"1.2\",\"activity_timeout\":60}"})");

    // Nobody writes: only the answers to the page's pings arrive, each 40 s, well within 60 s and its grace.
    for (int round = 0; round < 8; ++round) {
        clock.advance(40);
        ASSERT_TRUE(hub.notices().isEmpty()) << round;
        sendAndWait(R"({"event":"pusher:pong","data":"{}"})");
    }
    sendAndWait(R"({"event":"App\\Events\\ChatMessageEvent","data":"{\"content\":\"là\",\"sender\":{\"username\":\"ana\"}}"})");
    ASSERT_TRUE(waitUntil([&] { return hub.messages().size() == 1; }));
    EXPECT_EQ(server.sockets("/pusher").size(), 1u);
    EXPECT_TRUE(hub.notices().isEmpty());

    socket.fallSilent();
    clock.advance(60 + 30 - 0.5);
    EXPECT_TRUE(hub.notices().isEmpty());
    clock.advance(0.5);
    EXPECT_EQ(hub.notices()[Platform::kick], "Chat Kick : reconnexion…");
    clock.advance(5);
    kickSocket(1);
    ASSERT_TRUE(noticeBecomes(Platform::kick, ""));
}

TEST_F(Chat, AKickPageThatDoesNotLoadIsTriedAgainAfterLongerAndLongerWaits)
{
    const QString pageRoute = "GET /popout/ana/chat";
    server.onEach(pageRoute, {ServedAnswer::dropped(), ServedAnswer::dropped(), ServedAnswer::dropped(), kickPage()});
    configure("", "ana");
    const QString failed = "Chat Kick : page inaccessible, nouvel essai…";
    ASSERT_TRUE(noticeBecomes(Platform::kick, failed));
    for (const double wait : {5, 10, 20}) {
        clock.advance(wait - 0.5);
        EXPECT_EQ(hub.notices()[Platform::kick], failed) << wait;
        clock.advance(0.5);
        EXPECT_EQ(hub.notices()[Platform::kick], "Chat Kick : reconnexion…") << wait;
        if (wait != 20) {
            ASSERT_TRUE(noticeBecomes(Platform::kick, failed)) << wait;
        }
    }
    ServedSocket& socket = kickSocket(0);
    ASSERT_TRUE(noticeBecomes(Platform::kick, ""));

    // A page that worked starts the waits afresh.
    socket.drop();
    ASSERT_TRUE(noticeBecomes(Platform::kick, "Chat Kick : reconnexion…"));
    clock.advance(30 + 5);
    kickSocket(1);
    EXPECT_EQ(server.count(pageRoute), 5u);
}

} // namespace
} // namespace vellmore::test
