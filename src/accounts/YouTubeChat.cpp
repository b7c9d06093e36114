#include "accounts/YouTubeChat.h"

#include "accounts/ChatParsing.h"
#include "accounts/PlatformAlerts.h"
#include "accounts/YouTubeAccount.h"
#include "base/AppInfo.h"
#include "base/Json.h"
#include "base/Text.h"
#include "platform/net/Fetch.h"

namespace vellmore {
namespace {

using Access = YouTubeChat::Access;

constexpr int searchAttempts = 20;
constexpr double secondsBetweenSearches = 30;

// Seconds between two pages. The floor spares the daily quota, whatever YouTube asks for.
struct Pace {
    double shortest;
    double usual;
};
constexpr Pace paceWithKey{5, 6};
constexpr Pace paceWithAccount{8, 8};
constexpr double longestWait = 600;

double waitAfter(const Json& page, Pace pace)
{
    const auto asked = asInt64(member(page, "pollingIntervalMillis"));
    return asked ? std::clamp(double(*asked) / 1000, pace.shortest, longestWait) : pace.usual;
}

Task<Json> getWithKey(QString resource, net::Fields query, std::stop_token stop)
{
    const net::HttpRequest request{.url = AppInfo::value("youtube.api") + resource + '?' + net::encodedFields(query)};
    const net::HttpResponse response = co_await net::fetch(request, stop);
    co_return parseJson(response.body).value_or(Json());
}

Task<QString> liveVideoOfChannel(Access access, std::stop_token stop)
{
    const net::Fields query{
        {"part", "id"}, {"channelId", access.channelID}, {"eventType", "live"}, {"type", "video"}, {"key", access.apiKey}};
    const Json answer = co_await getWithKey("search", query, stop);
    co_return asString(member(member(element(member(answer, "items"), 0), "id"), "videoId")).value_or("");
}

Task<std::optional<QString>> findChatWithKey(Access access, std::stop_token stop)
{
    QString video = access.videoID;
    if (video.isEmpty() && !access.channelID.isEmpty())
        video = co_await liveVideoOfChannel(access, stop);
    if (video.isEmpty())
        co_return std::nullopt;
    const net::Fields query{{"part", "liveStreamingDetails"}, {"id", video}, {"key", access.apiKey}};
    const Json answer = co_await getWithKey("videos", query, stop);
    co_return asString(member(member(element(member(answer, "items"), 0), "liveStreamingDetails"), "activeLiveChatId"));
}

// A sign-out cancels the account's request, but not the reading: the user may sign in again during the live.
template <typename Result>
Task<Result> despiteSignOut(Task<Result> request, std::stop_token stop)
{
    Result result;
    try {
        result = co_await request;
    } catch (const Cancelled&) {
    }
    throwIfStopped(stop);
    co_return result;
}

Task<std::optional<QString>> findChatWithAccount(YouTubeAccount* account, std::stop_token stop)
{
    auto lookup = despiteSignOut(account->currentBroadcast(), stop);
    const auto broadcast = co_await lookup;
    co_return broadcast ? broadcast->chatID : std::nullopt;
}

Task<std::optional<QString>> findChat(const Access& access, const std::stop_token& stop)
{
    return access.account ? findChatWithAccount(access.account, stop) : findChatWithKey(access, stop);
}

Task<Json> fetchPage(
    const Access& access, const QString& chatID, const std::optional<QString>& pageToken, const std::stop_token& stop)
{
    if (access.account)
        return despiteSignOut(access.account->chatPage(chatID, pageToken), stop);
    net::Fields query{{"liveChatId", chatID}, {"part", "snippet,authorDetails"}, {"key", access.apiKey}};
    if (pageToken)
        query.emplace_back("pageToken", *pageToken);
    return getWithKey("liveChat/messages", query, stop);
}

} // namespace

YouTubeChat::YouTubeChat(Scheduler& scheduler, ChatCallbacks callbacks)
    : m_scheduler(scheduler)
    , m_callbacks(std::move(callbacks))
{
}

void YouTubeChat::start(const Access& access)
{
    stop();
    run(access, m_task.token());
}

void YouTubeChat::stop()
{
    m_task.cancel();
    if (m_searching)
        giveUpSearch();
}

void YouTubeChat::giveUpSearch()
{
    m_searching = false;
    m_callbacks.onState(L("Chat YouTube : live introuvable"));
}

Task<> YouTubeChat::run(Access access, std::stop_token stop)
{
    m_searching = true;
    std::optional<QString> chatID;
    for (int attempt = 0; attempt < searchAttempts && !chatID; ++attempt) {
        chatID = co_await findChat(access, stop);
        if (!chatID)
            co_await net::sleep(m_scheduler, secondsBetweenSearches, stop);
    }
    if (!chatID)
        co_return giveUpSearch();
    m_searching = false;
    m_callbacks.onState(std::nullopt);
    co_await poll(access, *chatID, stop);
}

Task<> YouTubeChat::poll(Access access, QString chatID, std::stop_token stop)
{
    const Pace pace = access.account ? paceWithAccount : paceWithKey;
    std::optional<QString> pageToken;
    bool isFirstPage = true;
    for (;;) {
        const Json page = co_await fetchPage(access, chatID, pageToken, stop);
        const Json& items = member(page, "items");
        const auto nextToken = asString(member(page, "nextPageToken"));
        // An error reply has neither, and must not lose our place: old lines and paid alerts would come again.
        if (nextToken)
            pageToken = nextToken;
        // The first page holds what was written before the live.
        if ((nextToken || items.is_array()) && !std::exchange(isFirstPage, false))
            deliver(items, access.account != nullptr);
        co_await net::sleep(m_scheduler, waitAfter(page, pace), stop);
    }
}

void YouTubeChat::deliver(const Json& items, bool alertsFirst)
{
    const auto report = [&](auto parse, const auto& callback) {
        for (const Json& item : elements(items)) {
            if (const auto parsed = parse(item))
                callback(*parsed);
        }
    };
    if (alertsFirst)
        report(PlatformAlerts::youtube, m_callbacks.onAlert);
    report(ChatParsing::youtubeMessage, m_callbacks.onMessage);
    if (!alertsFirst)
        report(PlatformAlerts::youtube, m_callbacks.onAlert);
}

} // namespace vellmore
