// One loopback server that takes the place of Twitch, YouTube and Kick, each under its real paths.
#pragma once

#include "support/LoopbackServer.h"

namespace vellmore::test {

class PlatformStandIn : public LoopbackServer {
public:
    // Points the application's addresses here. Twitch's chat is the socket "/irc", its events "/ws", Kick's chat "/pusher".
    PlatformStandIn();

    // Answers a restored sign-in as the user "ana", with a stream key and a channel.
    void serveTwitchAccount();
    void serveYouTubeAccount();

    std::size_t count(const QString& route) const { return requests(route).size(); }
    [[nodiscard]] bool waitFor(const QString& route, std::size_t total = 1) const;
    // The socket of that rank on the path, once it has received `lines` texts. Throws when it never does.
    ServedSocket& socket(const QString& path, std::size_t index = 0, int lines = 0) const;

    // Messages of the event socket.
    // Without a keep-alive, Twitch's default of 10 s.
    static QString twitchWelcome(const QString& session, std::optional<int> keepaliveSeconds = {});
    static QString twitchFollow(const QString& user);
};

} // namespace vellmore::test
