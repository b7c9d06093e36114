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

constexpr double watchdogSeconds = 60;
constexpr double longestSilence = 600;
constexpr QSize pageSize{420, 700};
constexpr const char* userAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.6 Safari/605.1.15";

// The page goes on seeing an ordinary WebSocket. The placeholder takes the words that mark a frame as worth passing on.
constexpr const char* listeningScript = R"js(
const markers = %@;
const post = text => { try { kickChat.postMessage(text); } catch (error) {} };
const Native = window.WebSocket;
function Listening(address, protocols) {
    const socket = protocols === undefined ? new Native(address) : new Native(address, protocols);
    socket.addEventListener('message', ({data}) => {
        if (typeof data === 'string' && markers.some(marker => data.includes(marker)))
            post(data);
    });
    socket.addEventListener('open', () => post('__open__'));
    socket.addEventListener('close', () => post('__close__'));
    return socket;
}
Listening.prototype = Native.prototype;
Object.setPrototypeOf(Listening, Native);
window.WebSocket = Listening;
)js";

QString script()
{
    Json markers = Json::array({"ChatMessage", "\"content\""});
    for (const QString& name : PlatformAlerts::kickEventNames())
        markers.push_back(name);
    return formatText(listeningScript, QString::fromUtf8(dumpJson(markers)));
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
    m_pendingStart = m_scheduler.after(0, [this] { openPage(); });
}

void KickWebChat::stop()
{
    m_pendingStart.cancel();
    m_watchdog.cancel();
    m_page.reset();
}

void KickWebChat::openPage()
{
    stop();
    m_page = std::make_unique<WebPage>(
        WebPage::Options{.size = pageSize, .userAgent = userAgent, .script = script(), .channel = "kickChat"});
    m_page->onMessage = [this](const QString& body) { receive(body); };
    m_page->onLoadFailed = m_page->onCrashed = [this] { m_callbacks.onState(L("Chat Kick : page inaccessible, nouvel essai…")); };
    m_callbacks.onState(L("Chat Kick : connexion…"));
    m_page->load(AppInfo::value("kick.site") + "/popout/" + net::percentEncoded(m_slug) + "/chat");

    m_lastActivity = m_scheduler.now();
    m_watchdog = m_scheduler.every(watchdogSeconds, [this] {
        if (m_scheduler.now() - m_lastActivity > longestSilence)
            openPage();
    });
}

void KickWebChat::receive(const QString& body)
{
    m_lastActivity = m_scheduler.now();
    if (body == "__open__")
        return m_callbacks.onState(std::nullopt);
    if (body == "__close__")
        return m_callbacks.onState(L("Chat Kick : reconnexion…"));
    for (const auto& event : ChatParsing::kickFrame(body)) {
        if (const auto* message = std::get_if<ChatMessage>(&event))
            m_callbacks.onMessage(*message);
        else
            m_callbacks.onAlert(std::get<TwitchAlert>(event));
    }
}

} // namespace vellmore
