// Eight hours of Twitch chat and alerts in simulated time, over real sockets to a stand-in whose tokens last an hour and
// whose connections go dead every half hour, as a long live meets them.
#include "PlatformFixture.h"
#include "accounts/ChatHub.h"
#include "accounts/TwitchAccount.h"
#include "model/AppSettings.h"

#include <QSet>

#include <cstdio>

namespace vellmore::test {
namespace {

constexpr double hour = 3600;
constexpr double lifeSeconds = 8 * hour;
constexpr double stepSeconds = 5;
constexpr double tokenSeconds = hour;
constexpr double silenceEverySeconds = hour / 2;
constexpr double chatLineEverySeconds = 5;
constexpr double alertEverySeconds = 60;
constexpr double keepaliveSeconds = 10;
const QByteArray scopes = R"("scopes":["moderator:read:followers","channel:read:subscriptions","bits:read"])";

// Arrival times, and the longest wait between two of them.
struct Arrivals {
    std::vector<double> times;
    void note(double now) { times.push_back(now); }
    double longestGap(double from, double to) const
    {
        double gap = 0;
        double last = from;
        for (const double time : times)
            gap = std::max(gap, time - std::exchange(last, time));
        return std::max(gap, to - last);
    }
};

class LongLife : public PlatformFixture {
protected:
    LongLife()
    {
        serveTokens();
        wire();
    }

    // Every token lasts an hour; an older or unknown one is refused.
    bool isCurrent(const QString& token) const { return expiry.contains(token) && expiry[token] > clock.now(); }
    bool authorized(const ServedRequest& request, const QString& scheme) const
    {
        return isCurrent(request.headers["authorization"].section(scheme + ' ', 1));
    }

    void serveTokens()
    {
        const auto helix = [this](QByteArray body) {
            return [this, body](const ServedRequest& request) {
                return authorized(request, "Bearer") ? ServedAnswer{200, body}
                                                     : ServedAnswer{401, R"({"message":"Invalid OAuth token"})"};
            };
        };
        server.on("GET /helix/users", helix(R"({"data":[{"id":"42","login":"ana","display_name":"Ana"}]})"));
        server.on("GET /helix/streams/key", helix(R"({"data":[{"stream_key":"live_42_key"}]})"));
        server.on("GET /helix/channels", helix(R"({"data":[{"title":"Hier","game_id":"7","game_name":"Music"}]})"));
        server.on("POST /helix/eventsub/subscriptions", helix("{}"));
        server.on("GET /oauth2/validate", [this](const ServedRequest& request) {
            const QString token = request.headers["authorization"].section("OAuth ", 1);
            if (!isCurrent(token))
                return ServedAnswer{401, R"({"status":401,"message":"invalid access token"})"};
            const int left = int(expiry[token] - clock.now());
            return ServedAnswer{200, "{" + scopes + R"(,"expires_in":)" + QByteArray::number(left) + "}"};
        });
        server.on("POST /oauth2/token", [this](const ServedRequest& request) {
            if (request.form()["refresh_token"] != "refresh-" + QString::number(issued))
                return ServedAnswer{400, R"({"status":400,"message":"Invalid refresh token"})"};
            ++issued;
            const QByteArray number = QByteArray::number(issued);
            expiry["access-" + number] = clock.now() + tokenSeconds;
            return ServedAnswer{200,
                R"({"access_token":"access-)" + number + R"(","refresh_token":"refresh-)" + number + R"(","expires_in":3600})"};
        });
        expiry["access-1"] = clock.now() + tokenSeconds;
    }

    // As the engine does.
    void wire()
    {
        hub.currentTwitchToken = [this] { return twitch.accessToken(); };
        hub.onTwitchLoginRefused = [this] { twitch.renewToken(); };
        hub.onMessage = [this](const ChatMessage&) { lines.note(clock.now()); };
        twitch.onTokenRenewed = [this] { hub.twitchTokenRenewed(); };
        twitch.onSignedIn = [this](const AccountUser& user) { hub.setTwitchAuth(user.login, twitch.accessToken()); };
        twitch.onAlert = [this](const TwitchAlert&) { alerts.note(clock.now()); };
    }

    // What Twitch's two services do on each connection: check the login, answer PINGs, welcome, keep alive.
    void serveSockets(bool sendLine, bool sendAlert, bool sendKeepalive)
    {
        for (ServedSocket* irc : server.sockets("/irc")) {
            if (!irc->isOpen() || irc->isSilent() || irc->received.size() < 4)
                continue;
            if (!checked.contains(irc)) {
                checked.insert(irc);
                if (!isCurrent(irc->received[1].section("oauth:", 1))) {
                    irc->send(":tmi.twitch.tv NOTICE * :Login authentication failed");
                    refusedLogins++;
                    continue;
                }
                irc->send(":tmi.twitch.tv 001 ana :Welcome, GLHF!");
            }
            if (irc->received.last() == "PING :tmi.twitch.tv"
                && std::exchange(answered[irc], irc->received.size()) != irc->received.size())
                irc->send("PONG :tmi.twitch.tv");
            if (sendLine)
                irc->send(":bob!b@b PRIVMSG #ana :ligne");
        }
        for (ServedSocket* events : server.sockets("/ws")) {
            if (!events->isOpen() || events->isSilent())
                continue;
            if (!welcomed.contains(events)) {
                welcomed.insert(events);
                events->send(PlatformStandIn::twitchWelcome("s" + QString::number(welcomed.size()), int(keepaliveSeconds)));
            } else if (sendAlert) {
                events->send(PlatformStandIn::twitchFollow("Léa"));
            } else if (sendKeepalive) {
                events->send(R"({"metadata":{"message_type":"session_keepalive"},"payload":{}})");
            }
        }
    }

    void silenceEveryConnection()
    {
        for (const QString& path : {QString("/irc"), QString("/ws")}) {
            for (ServedSocket* socket : server.sockets(path))
                socket->fallSilent();
        }
    }

    // Lets what is in flight come to rest before the clock moves on, since an exchange takes a few milliseconds of real
    // time, which at this pace would be a minute.
    void pump()
    {
        constexpr int longestTurns = 2000;
        constexpr int quietTurns = 10;
        for (int turn = 0, quiet = 0; turn < longestTurns && quiet < quietTurns; ++turn) {
            settle();
            if (server.exchangesInFlight() == 0) {
                ++quiet;
            } else {
                quiet = 0;
                runFor(0.001);
            }
        }
    }

    ChatHub hub{clock};
    TwitchAccount twitch{clock, browser};
    QMap<QString, double> expiry;
    int issued = 1;
    int refusedLogins = 0;
    QSet<ServedSocket*> checked;
    QSet<ServedSocket*> welcomed;
    QMap<ServedSocket*, qsizetype> answered;
    Arrivals lines;
    Arrivals alerts;
};

TEST_F(LongLife, ChatAndAlertsKeepComingForEightHours)
{
    storeTokens("twitch");
    AppSettings settings;
    settings.twitchChannel = "ana";
    hub.configure(settings);
    twitch.configure("client");
    ASSERT_TRUE(waitUntil([&] { return twitch.user() && !server.sockets("/ws").empty(); }));

    const double start = clock.now();
    const auto every = [&](double period, double elapsed) { return std::fmod(elapsed, period) < stepSeconds / 2; };
    for (double elapsed = stepSeconds; elapsed <= lifeSeconds; elapsed += stepSeconds) {
        clock.advance(stepSeconds);
        pump();
        if (every(silenceEverySeconds, elapsed + silenceEverySeconds / 2))
            silenceEveryConnection();
        serveSockets(every(chatLineEverySeconds, elapsed), every(alertEverySeconds, elapsed), every(keepaliveSeconds, elapsed));
        pump();
    }
    const double end = clock.now();

    const double lineGap = lines.longestGap(start, end);
    const double alertGap = alerts.longestGap(start, end);
    std::printf("eight hours: %zu chat lines, %zu alerts, %d tokens issued, %d logins refused; longest gap %.0f s between "
                "chat lines, %.0f s between alerts\n",
        lines.times.size(), alerts.times.size(), issued, refusedLogins, lineGap, alertGap);
    EXPECT_EQ(twitch.state().phase, Phase::signedIn);
    EXPECT_GE(issued, 8);
    // A dead chat connection is given 70 s before it is replaced, then 5 s to come back. An alert sent into a dead
    // connection is lost, as it would be on a real network: two or three of them here, and more when a loaded machine
    // makes the exchanges of a reconnection slow against this clock.
    EXPECT_LT(lineGap, 120);
    EXPECT_LT(alertGap, 10 * alertEverySeconds);
    EXPECT_GT(lines.times.size(), std::size_t(lifeSeconds / chatLineEverySeconds * 0.9));
    EXPECT_GT(alerts.times.size(), std::size_t(lifeSeconds / alertEverySeconds * 0.9));
    EXPECT_TRUE(hub.canReplyOnTwitch());
}

} // namespace
} // namespace vellmore::test
