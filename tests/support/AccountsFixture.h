// A real engine whose platforms are loopback stand-ins.
#pragma once

#include "accounts/ChatHub.h"
#include "accounts/Keychain.h"
#include "accounts/KickAccount.h"
#include "accounts/TwitchAccount.h"
#include "accounts/YouTubeAccount.h"
#include "support/EngineFixture.h"
#include "support/PlatformStandIn.h"

namespace vellmore::test {

class AccountsFixture : public EngineFixture {
protected:
    AccountsFixture()
    {
        server.serveTwitchAccount();
        server.serveYouTubeAccount();
        for (const QString platform : {"twitch", "youtube", "kick"}) {
            for (const char* secret : {".access", ".refresh", ".clientSecret"})
                Keychain::setSecret(std::nullopt, platform + secret);
        }
    }

    // Launches as somebody who signed in to the three platforms on an earlier day, and waits until that is restored.
    void startSignedIn(const Prepare& prepare = {})
    {
        for (const QString platform : {"twitch", "youtube", "kick"}) {
            Keychain::setSecret("access", platform + ".access");
            Keychain::setSecret("refresh", platform + ".refresh");
        }
        start([&](AppSettings& initial) {
            initial.twitchClientID = initial.youtubeClientID = initial.kickClientID = "client";
            if (prepare)
                prepare(initial);
        });
        // The longest keep-alive that Twitch allows, so that the clock may jump minutes ahead.
        server.socket("/ws").send(PlatformStandIn::twitchWelcome("s1", longestKeepalive));
        ASSERT_TRUE(server.waitFor("POST /helix/eventsub/subscriptions", 5));
        ASSERT_TRUE(waitUntil([&] { return destination(Platform::youtube).server == "rtmps://127.0.0.1/live2"; }));
    }

    // The chat connection that the signed-in user has joined with.
    ServedSocket& twitchChat()
    {
        const auto joined = [&] {
            return !server.sockets("/irc").empty() && server.sockets("/irc").back()->received.contains("NICK ana");
        };
        EXPECT_TRUE(waitUntil(joined));
        return server.socket("/irc", server.sockets("/irc").size() - 1, 4);
    }

    DestinationConfig destination(Platform platform) const { return settings().destinations.at(std::size_t(platform)); }

    // Goes live to a loopback server alone.
    void goLiveTo(const QString& address)
    {
        engine->updateSettings([&](AppSettings& record) {
            for (DestinationConfig& entry : record.destinations) {
                entry.enabled = entry.platform == Platform::twitch;
                entry.server = address;
                entry.resolution = OutputResolution::p720;
            }
            record.recordWithLive = false;
        });
        engine->goLive();
    }

    static constexpr int longestKeepalive = 600;
    PlatformStandIn server;
};

} // namespace vellmore::test
