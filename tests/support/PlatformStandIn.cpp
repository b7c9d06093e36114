#include "support/PlatformStandIn.h"

#include "base/AppInfo.h"
#include "support/Support.h"

namespace vellmore::test {

PlatformStandIn::PlatformStandIn()
{
    for (const char* key : {"twitch.identity", "youtube.identity", "kick.identity", "kick.site"})
        AppInfo::setValue(key, url());
    AppInfo::setValue("twitch.api", url("/helix/"));
    AppInfo::setValue("twitch.chat", socketUrl("/irc"));
    AppInfo::setValue("twitch.events", socketUrl("/ws"));
    AppInfo::setValue("youtube.api", url("/youtube/v3/"));
    AppInfo::setValue("kick.api", url("/public/"));
}

void PlatformStandIn::serveTwitchAccount()
{
    on("GET /helix/users", {200, R"({"data":[{"id":"42","login":"ana","display_name":"Ana"}]})"});
    on("GET /helix/streams/key", {200, R"({"data":[{"stream_key":"live_42_key"}]})"});
    on("GET /helix/channels", {200, R"({"data":[{"title":"Hier","game_id":"7","game_name":"Music"}]})"});
    on("PATCH /helix/channels", ServedAnswer{204});
    on("GET /oauth2/validate", {200, R"({"scopes":["moderator:read:followers","channel:read:subscriptions","bits:read"]})"});
    on("POST /helix/eventsub/subscriptions", {202, "{}"});
}

void PlatformStandIn::serveYouTubeAccount()
{
    on("GET /youtube/v3/channels", {200, R"({"items":[{"snippet":{"title":"Chez Ana"}}]})"});
    on("GET /youtube/v3/liveStreams", {200, R"({"items":[
        {"snippet":{"title":"Stream 1"},"cdn":{"ingestionInfo":{"streamName":"other"}}},
        {"snippet":{"title":"DEFAULT stream key"},"cdn":{"ingestionInfo":{"streamName":"yt-key",
            "ingestionAddress":"rtmp://127.0.0.1/plain","rtmpsIngestionAddress":"rtmps://127.0.0.1/live2"}}}]})"});
    on("GET /youtube/v3/liveBroadcasts", {200, R"({"items":[{"id":"video&1","snippet":{"liveChatId":"chat+1"}}]})"});
}

bool PlatformStandIn::waitFor(const QString& route, std::size_t total) const
{
    return waitUntil([&] { return count(route) >= total; });
}

ServedSocket& PlatformStandIn::socket(const QString& path, std::size_t index, int lines) const
{
    constexpr double patience = 120; // a browser engine may have to start first
    if (!waitUntil([&] { return sockets(path).size() > index && sockets(path)[index]->received.size() >= lines; }, patience))
        throw std::runtime_error("no such connection on " + path.toStdString());
    return *sockets(path)[index];
}

QString PlatformStandIn::twitchWelcome(const QString& session, std::optional<int> keepaliveSeconds)
{
    const QString keepalive = keepaliveSeconds ? R"(,"keepalive_timeout_seconds":)" + QString::number(*keepaliveSeconds) : "";
    return R"({"metadata":{"message_type":"session_welcome"},"payload":{"session":{"id":")" + session + '"' + keepalive + "}}}";
}

QString PlatformStandIn::twitchFollow(const QString& user)
{
    return R"({"metadata":{"message_type":"notification"},"payload":{"subscription":{"type":"channel.follow"},)"
           R"("event":{"user_name":")"
        + user + R"("}}})";
}

} // namespace vellmore::test
