// What the signed-in YouTube account does for a live: stream key, broadcast, title and category, chat.
#include "accounts/YouTubeAccount.h"
#include "base/Json.h"
#include "base/Text.h"
#include "model/Destination.h"
#include "platform/net/Fetch.h"

namespace vellmore {
namespace {

constexpr int longestTitle = 100;
constexpr int longestChatMessage = 200;
constexpr int broadcastLookups = 8;
constexpr double secondsBetweenLookups = 20;

const std::array<const char*, 2> broadcastStatuses{"active", "upcoming"};
// For requests that only a sign-out can overtake.
const std::stop_token untilSignOut;

const Json& defaultStream(const Json& streams)
{
    for (const Json& stream : elements(streams)) {
        if (asString(member(member(stream, "snippet"), "title")).value_or("").contains("default", Qt::CaseInsensitive))
            return stream;
    }
    return element(streams, 0);
}

QByteArray videoUpdate(const QString& id, Json snippet, const QString& title, const QString& categoryID)
{
    if (!title.isEmpty())
        snippet["title"] = title;
    if (!categoryID.isEmpty())
        snippet["categoryId"] = categoryID;
    for (const char* readOnly : {"publishedAt", "channelId", "thumbnails", "channelTitle", "liveBroadcastContent", "localized"})
        snippet.erase(readOnly);
    return dumpJson({{"id", id}, {"snippet", snippet}});
}

QByteArray chatMessage(const QString& chatID, const QString& text)
{
    return dumpJson(
        {{"snippet", {{"liveChatId", chatID}, {"type", "textMessageEvent"}, {"textMessageDetails", {{"messageText", text}}}}}});
}

} // namespace

QString YouTubeAccount::categoryID(const QString& name)
{
    static const QMap<QString, QString> known{{"", ""}, {"music", "10"}, {"just chatting", "22"}, {"art", "24"}};
    const QString gaming = "20";
    return known.value(name.toLower(), gaming);
}

Task<> YouTubeAccount::fetchStreamKey(std::stop_token stop)
{
    Json answer;
    try {
        answer = co_await api("liveStreams?part=cdn,snippet&mine=true", stop);
    } catch (const TwitchError&) {
        co_return;
    }
    const Json& ingestion = member(member(defaultStream(member(answer, "items")), "cdn"), "ingestionInfo");
    const auto key = asString(member(ingestion, "streamName"));
    const QString fallback = asString(member(ingestion, "ingestionAddress")).value_or(defaultServer(Platform::youtube));
    if (key && onStreamKey)
        onStreamKey(*key, asString(member(ingestion, "rtmpsIngestionAddress")).value_or(fallback));
}

Task<std::optional<YouTubeAccount::Broadcast>> YouTubeAccount::currentBroadcast()
{
    std::optional<Broadcast> found;
    try {
        for (const char* status : broadcastStatuses) {
            const QString path =
                formatText("liveBroadcasts?part=snippet&broadcastStatus=%@&broadcastType=all&maxResults=5", status);
            const Json answer = co_await api(path, untilSignOut);
            const Json& first = element(member(answer, "items"), 0);
            if (const auto id = asString(member(first, "id"))) {
                found = Broadcast{*id, asString(member(member(first, "snippet"), "liveChatId"))};
                break;
            }
        }
    } catch (const TwitchError&) {
        // A live may be on air without our knowing: going on would pick, and rename, next week's.
    }
    co_return found;
}

// YouTube lists a broadcast only once the stream has reached it.
Task<std::optional<YouTubeAccount::Broadcast>> YouTubeAccount::awaitBroadcast(std::stop_token stop)
{
    for (int lookup = 1;; ++lookup) {
        auto broadcast = co_await currentBroadcast();
        throwIfStopped(stop);
        if (broadcast || lookup == broadcastLookups)
            co_return broadcast;
        co_await net::sleep(m_scheduler, secondsBetweenLookups, stop);
    }
}

Task<QString> YouTubeAccount::update(QString title, QString category)
{
    const std::stop_token stop = m_updateTask.restart();
    const auto broadcast = co_await awaitBroadcast(stop);
    if (!broadcast)
        co_return L("aucun live trouvé (il apparaît quand le flux arrive chez YouTube)");
    try {
        const Json answer = co_await api("videos?part=snippet&id=" + net::percentEncoded(broadcast->id), stop);
        const Json& snippet = member(element(member(answer, "items"), 0), "snippet");
        if (!snippet.is_object())
            co_return L("vidéo du live introuvable");
        const QString newTitle = firstGraphemes(trimSpacesAndNewlines(title), longestTitle);
        const QByteArray body = videoUpdate(broadcast->id, snippet, newTitle, categoryID(category));
        co_await api("videos?part=snippet", stop, "PUT", body);
        co_return L("à jour");
    } catch (const TwitchError& error) {
        co_return L("refusé : %@", error.message);
    }
}

Task<Failure> YouTubeAccount::sendChat(QString text)
{
    text = firstGraphemes(trimSpacesAndNewlines(text), longestChatMessage);
    if (text.isEmpty())
        co_return Failure();
    const auto broadcast = co_await currentBroadcast();
    if (!broadcast || !broadcast->chatID)
        co_return Failure(L("aucun live YouTube en cours"));
    try {
        co_await api("liveChat/messages?part=snippet", untilSignOut, "POST", chatMessage(*broadcast->chatID, text));
        co_return Failure();
    } catch (const TwitchError& error) {
        co_return Failure(error.message);
    }
}

Task<Json> YouTubeAccount::chatPage(QString chatID, std::optional<QString> pageToken)
{
    QString path = "liveChat/messages?part=snippet,authorDetails&liveChatId=" + net::percentEncoded(chatID);
    if (pageToken)
        path += "&pageToken=" + net::percentEncoded(*pageToken);
    Json page;
    try {
        page = co_await api(path, untilSignOut);
    } catch (const TwitchError&) {
        // The reader tries again at its own pace.
    }
    co_return page;
}

} // namespace vellmore
