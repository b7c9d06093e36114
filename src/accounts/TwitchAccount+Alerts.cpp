// Twitch's EventSub connection, which turns what happens on the signed-in channel into alerts.
#include "accounts/PlatformAlerts.h"
#include "accounts/TwitchAccount.h"
#include "base/AppInfo.h"
#include "base/Json.h"
#include "base/Text.h"
#include "platform/net/Fetch.h"
#include "platform/net/WebSocket.h"

namespace vellmore {
namespace {

// Twitch welcomes a new connection at once, and then promises a message at least every `keepalive_timeout_seconds`.
constexpr double welcomeSeconds = 30;
constexpr double defaultKeepaliveSeconds = 10;
constexpr double keepaliveGraceSeconds = 5;
// Subscriptions follow a session that Twitch has moved, so asking again meets this status.
constexpr int alreadySubscribed = 409;

struct Subscription {
    QString type;
    QString version;
    std::vector<std::string> conditionKeys;
};

const std::vector<Subscription> subscriptions{
    {"channel.follow", "2", {"broadcaster_user_id", "moderator_user_id"}},
    {"channel.subscribe", "1", {"broadcaster_user_id"}},
    {"channel.subscription.gift", "1", {"broadcaster_user_id"}},
    {"channel.cheer", "1", {"broadcaster_user_id"}},
    {"channel.raid", "1", {"to_broadcaster_user_id"}},
};

QByteArray requestBody(const Subscription& subscription, const QString& userID, const QString& session)
{
    Json body{{"type", subscription.type}, {"version", subscription.version},
        {"transport", {{"method", "websocket"}, {"session_id", session}}}};
    for (const std::string& key : subscription.conditionKeys)
        body["condition"][key] = userID;
    return dumpJson(body);
}

// Nothing when the validation does not tell, as for an expired token.
std::optional<bool> lacksAny(const QStringList& needed, const net::HttpResponse& validation)
{
    const Json answer = parseJson(validation.body).value_or(Json());
    const Json& scopes = member(answer, "scopes");
    if (!scopes.is_array())
        return std::nullopt;
    QStringList granted;
    for (const Json& scope : scopes) {
        if (!scope.is_string())
            return std::nullopt;
        granted << *asString(scope);
    }
    return !std::ranges::all_of(needed, [&](const QString& scope) { return granted.contains(scope); });
}

} // namespace

// A sign-in restored at launch learns here how long its token has left.
void TwitchAccount::noteLifetime(const net::HttpResponse& validation)
{
    const Json answer = parseJson(validation.body).value_or(Json());
    if (const auto seconds = asInt64(member(answer, "expires_in")); validation.ok() && seconds && *seconds > 0)
        m_oauth.noteLifetime(double(*seconds));
}

Task<> TwitchAccount::startAlerts()
{
    stopAlerts();
    const auto token = accessToken();
    if (!user() || !token)
        co_return;
    const net::HttpRequest request{
        .url = m_oauth.identityAddress("/oauth2/validate"), .headers = {{"Authorization", "OAuth " + *token}}};
    const net::HttpResponse validation = co_await net::fetch(request, m_alertsTask.token());
    // A token renewed meanwhile has a life of its own.
    if (accessToken() == token)
        noteLifetime(validation);
    alertsNeedReconnect = lacksAny(alertScopes, validation).value_or(alertsNeedReconnect());
    if (alertsNeedReconnect())
        alertsStatus = L("Reconnecte ton compte Twitch pour activer les alertes de follow.");
    else
        connectEvents(AppInfo::value("twitch.events"));
}

void TwitchAccount::stopAlerts()
{
    m_alertsTask.cancel();
    m_alertsRetry.cancel();
    m_eventSocket.reset();
    m_leavingSocket.reset();
}

void TwitchAccount::connectEvents(const QUrl& address)
{
    const int number = ++m_socketNumber;
    const auto onText = [this, number](const QString& text) { handleEvent(text, number == m_socketNumber); };
    const auto onFailure = [this, number] {
        if (number == m_socketNumber)
            eventSocketFailed();
    };
    m_leavingSocket = std::move(m_eventSocket);
    m_eventSocket = std::make_unique<net::WebSocket>(address, net::WebSocket::Handlers{onText, onFailure});
    m_eventSocket->watch(m_scheduler, {.quietSeconds = welcomeSeconds});
}

void TwitchAccount::eventSocketFailed()
{
    m_alertsTask.cancel();
    m_eventSocket.reset();
    alertsStatus = L("Alertes Twitch déconnectées, reconnexion…");
    m_alertsRetry = m_scheduler.after(m_alertsBackoff.next(), [this] { startAlerts(); });
}

void TwitchAccount::welcomed(const Json& session)
{
    m_leavingSocket.reset();
    m_alertsBackoff.reset();
    const auto keepalive = asInt(member(session, "keepalive_timeout_seconds"));
    const double silence = keepalive && *keepalive > 0 ? double(*keepalive) : defaultKeepaliveSeconds;
    m_eventSocket->watch(m_scheduler, {.quietSeconds = silence + keepaliveGraceSeconds});
}

void TwitchAccount::handleEvent(const QString& text, bool fromCurrentSocket)
{
    const Json message = parseJson(text.toUtf8()).value_or(Json());
    const auto type = asString(member(member(message, "metadata"), "message_type"));
    const Json& payload = member(message, "payload");
    const Json& session = member(payload, "session");
    if (type == "notification") {
        if (const auto alert = PlatformAlerts::twitch(payload); alert && onAlert)
            onAlert(*alert);
    } else if (type == "session_welcome" && fromCurrentSocket) {
        if (const auto id = asString(member(session, "id"))) {
            welcomed(session);
            subscribeAll(*id, m_alertsTask.restart());
        }
    } else if (type == "session_reconnect" && fromCurrentSocket) {
        if (const QUrl address(asString(member(session, "reconnect_url")).value_or("")); address.isValid())
            connectEvents(address);
    }
}

Task<> TwitchAccount::subscribeAll(QString session, std::stop_token stop)
{
    const auto broadcaster = user();
    if (!broadcaster)
        co_return;
    QStringList failed;
    for (const Subscription& subscription : subscriptions) {
        try {
            co_await helix("eventsub/subscriptions", stop, "POST", requestBody(subscription, broadcaster->id, session));
        } catch (const TwitchError& error) {
            if (error.status != alreadySubscribed)
                failed << subscription.type;
        }
    }
    if (failed.isEmpty())
        alertsStatus = std::nullopt;
    else
        alertsStatus = L("Certaines alertes Twitch sont indisponibles (%@).", failed.join(", "));
}

} // namespace vellmore
