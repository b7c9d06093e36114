#include "accounts/TwitchChat.h"

#include "accounts/ChatParsing.h"
#include "base/AppInfo.h"
#include "base/Text.h"

#include <QRandomGenerator>

namespace vellmore {
namespace {

// Twitch sends a PING about every five minutes; a minute of silence on a busy chat is already suspect.
constexpr double quietSeconds = 60;
constexpr double answerSeconds = 10;
const QString serverName = "tmi.twitch.tv";

// Each of them would end the command and begin another.
QString withoutLineBreaks(QString text)
{
    return text.replace('\r', ' ').replace('\n', ' ');
}

// What Twitch says before it hangs up on a token that it no longer takes.
bool refusesLogin(const QString& line)
{
    return line.contains(" NOTICE * :")
        && (line.contains("Login authentication failed") || line.contains("Improperly formatted auth"));
}

} // namespace

TwitchChat::TwitchChat(Scheduler& scheduler, ChatCallbacks callbacks, CredentialSource credentials,
    std::function<void()> onLoginRefused, std::function<void(bool)> onConnected)
    : m_scheduler(scheduler)
    , m_callbacks(std::move(callbacks))
    , m_credentials(std::move(credentials))
    , m_onLoginRefused(std::move(onLoginRefused))
    , m_onConnected(std::move(onConnected))
{
}

void TwitchChat::join(const QString& channel)
{
    m_channel = channel;
    m_backoff.reset();
    connect();
}

void TwitchChat::connect()
{
    m_retry.cancel();
    m_socket.reset();
    m_loginRefused = false;
    setConnected(false);
    if (m_channel.isEmpty())
        return;
    m_socket.emplace(AppInfo::value("twitch.chat"),
        net::WebSocket::Handlers{.onText = [this](const QString& frame) { receive(frame); },
            .onFailure = [this] { connectionFailed(); },
            .onOpen = [this] { opened(); }});
    m_socket->watch(m_scheduler, {.quietSeconds = quietSeconds, .answerSeconds = answerSeconds, .onQuiet = [this] {
                                      m_socket->send("PING :" + serverName);
                                  }});

    // Twitch lets any "justinfan" read, whatever word stands for its password.
    const auto credentials = m_credentials();
    m_signedIn = credentials.has_value();
    const QString password = credentials ? "oauth:" + credentials->token : "SPECTATEUR";
    const QString nick =
        credentials ? credentials->login : "justinfan" + QString::number(QRandomGenerator::global()->bounded(10000, 100000));
    for (const QString& line : QStringList{"CAP REQ :twitch.tv/tags", "PASS " + password, "NICK " + nick, "JOIN #" + m_channel})
        m_socket->send(withoutLineBreaks(line));
}

void TwitchChat::opened()
{
    setConnected(true);
    m_callbacks.onState(std::nullopt);
}

void TwitchChat::receive(const QString& frame)
{
    for (const QString& line : frame.split("\r\n", Qt::SkipEmptyParts)) {
        if (refusesLogin(line))
            return loginRefused();
        m_backoff.reset();
        if (line.startsWith("PING") && m_socket)
            m_socket->send("PONG :" + serverName);
        else if (const auto message = ChatParsing::twitchMessage(line))
            m_callbacks.onMessage(*message);
    }
}

void TwitchChat::credentialsRenewed()
{
    if (m_loginRefused)
        connect();
}

void TwitchChat::loginRefused()
{
    m_socket.reset();
    connectionFailed();
    m_loginRefused = true;
    if (m_onLoginRefused)
        m_onLoginRefused();
}

void TwitchChat::connectionFailed()
{
    setConnected(false);
    m_retry = m_scheduler.after(m_backoff.next(), [this] { connect(); });
    m_callbacks.onState(L("Chat Twitch déconnecté, reconnexion…"));
}

void TwitchChat::setConnected(bool connected)
{
    if (std::exchange(m_connected, connected) != connected && m_onConnected)
        m_onConnected(connected);
}

bool TwitchChat::canSend() const
{
    return m_signedIn && m_connected && m_socket && m_socket->isOpen();
}

Failure TwitchChat::send(const QString& text)
{
    const QString reply = withoutLineBreaks(trimSpacesAndNewlines(text));
    if (reply.isEmpty())
        return std::nullopt;
    const auto credentials = m_credentials();
    if (!credentials || !m_signedIn)
        return L("connecte ton compte Twitch pour répondre");
    if (!canSend() || !m_socket->send("PRIVMSG #" + m_channel + " :" + reply))
        return L("chat déconnecté, reconnexion…");
    m_callbacks.onMessage({.platform = Platform::twitch, .user = credentials->login, .text = reply});
    return std::nullopt;
}

} // namespace vellmore
