#include "accounts/KickWebChat.h"

#include "accounts/ChatParsing.h"
#include "accounts/PlatformAlerts.h"
#include "base/AppInfo.h"
#include "base/Json.h"
#include "base/Text.h"
#include "platform/net/Http.h"
#include "platform/web/WebPage.h"

namespace vellmore {
namespace {

// The chat service announces, when a socket opens, how long either end may stay silent before it pings; an open socket
// therefore hears something at least that often, even on a channel where nobody writes.
constexpr double usualActivityTimeout = 120;
// Whatever a greeting claims, ten minutes of silence are never taken for a quiet channel.
constexpr double longestActivityTimeout = 600;
// Time for the ping's answer to come back.
constexpr double silenceGrace = 30;
// Time for the page's own code to open its socket again after a close.
constexpr double reopeningSeconds = 30;
constexpr QSize pageSize{420, 700};
constexpr const char* userAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.6 Safari/605.1.15";

const QString opened = "__open__";
const QString closed = "__close__";
const QString heard = "__frame__";
const QString activityTimeoutKey = "activity_timeout";

// The page goes on seeing an ordinary WebSocket. The placeholder takes the words that mark a frame as worth passing on
// whole; of any other frame only its arrival is told.
constexpr const char* listeningScript = R"js(
const markers = %@;
const post = text => { try { kickChat.postMessage(text); } catch (error) {} };
const Native = window.WebSocket;
function Listening(address, protocols) {
    const socket = protocols === undefined ? new Native(address) : new Native(address, protocols);
    socket.addEventListener('message', ({data}) => {
        if (typeof data === 'string' && markers.some(marker => data.includes(marker)))
            post(data);
        else
            post('%@');
    });
    socket.addEventListener('open', () => post('%@'));
    socket.addEventListener('close', () => post('%@'));
    return socket;
}
Listening.prototype = Native.prototype;
Object.setPrototypeOf(Listening, Native);
window.WebSocket = Listening;
)js";

QString script()
{
    Json markers = Json::array({"ChatMessage", "\"content\"", activityTimeoutKey});
    for (const QString& name : PlatformAlerts::kickEventNames())
        markers.push_back(name);
    return formatText(listeningScript, QString::fromUtf8(dumpJson(markers)), heard, opened, closed);
}

// The timeout that the service's greeting announces, whose data comes as a JSON text of its own.
std::optional<double> announcedActivityTimeout(const QString& frame)
{
    const Json greeting = parseJson(frame.toUtf8()).value_or(Json());
    const Json& carried = member(greeting, "data");
    const Json data = carried.is_string() ? parseJson(asString(carried)->toUtf8()).value_or(Json()) : carried;
    const auto seconds = asDouble(member(data, activityTimeoutKey.toStdString()));
    if (!seconds || !(*seconds > 0))
        return std::nullopt;
    return std::min(*seconds, longestActivityTimeout);
}

} // namespace

KickWebChat::KickWebChat(Scheduler& scheduler, ChatCallbacks callbacks)
    : m_scheduler(scheduler)
    , m_callbacks(std::move(callbacks))
{
}

KickWebChat::~KickWebChat() = default;

void KickWebChat::start(const QString& slug)
{
    stop();
    m_slug = slug;
    m_backoff.reset();
    m_pendingOpen = m_scheduler.after(0, [this] { openPage(L("Chat Kick : connexion…")); });
}

void KickWebChat::stop()
{
    m_pendingOpen.cancel();
    m_silence.cancel();
    m_closed.cancel();
    m_page.reset();
}

void KickWebChat::openPage(const QString& notice)
{
    stop();
    m_page = std::make_unique<WebPage>(
        WebPage::Options{.size = pageSize, .userAgent = userAgent, .script = script(), .channel = "kickChat"});
    m_page->onMessage = [this](const QString& body) { receive(body); };
    m_page->onLoadFailed = m_page->onCrashed = [this] { reopenLater(L("Chat Kick : page inaccessible, nouvel essai…")); };
    m_callbacks.onState(notice);
    m_page->load(AppInfo::value("kick.site") + "/popout/" + net::percentEncoded(m_slug) + "/chat");

    m_activityTimeout = usualActivityTimeout;
    m_lastActivity = m_scheduler.now();
    watchSilence();
}

// Wakes when the socket has been silent for too long, were nothing to arrive meanwhile; then looks again.
void KickWebChat::watchSilence()
{
    const double limit = m_activityTimeout + silenceGrace;
    const double left = m_lastActivity + limit - m_scheduler.now();
    if (left <= 0)
        return reopenLater(L("Chat Kick : reconnexion…"));
    m_silence = m_scheduler.after(left, [this] { watchSilence(); });
}

void KickWebChat::reopenLater(const QString& notice)
{
    stop();
    m_callbacks.onState(notice);
    m_pendingOpen = m_scheduler.after(m_backoff.next(), [this] { openPage(L("Chat Kick : reconnexion…")); });
}

void KickWebChat::receive(const QString& body)
{
    m_lastActivity = m_scheduler.now();
    if (body == heard)
        return;
    if (body == opened) {
        m_closed.cancel();
        m_backoff.reset();
        return m_callbacks.onState(std::nullopt);
    }
    if (body == closed) {
        if (!m_closed.isActive())
            m_closed = m_scheduler.after(reopeningSeconds, [this] { reopenLater(L("Chat Kick : reconnexion…")); });
        return m_callbacks.onState(L("Chat Kick : reconnexion…"));
    }
    if (body.contains(activityTimeoutKey)) {
        if (const auto seconds = announcedActivityTimeout(body)) {
            m_activityTimeout = *seconds;
            watchSilence();
        }
    }
    for (const auto& event : ChatParsing::kickFrame(body)) {
        if (const auto* message = std::get_if<ChatMessage>(&event))
            m_callbacks.onMessage(*message);
        else
            m_callbacks.onAlert(std::get<TwitchAlert>(event));
    }
}

} // namespace vellmore
