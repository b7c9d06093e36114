#include "accounts/TwitchChat.h"

#include "accounts/ChatParsing.h"
#include "base/AppInfo.h"
#include "base/Text.h"

#include <QRandomGenerator>

namespace vellmore {
namespace {

constexpr double retrySeconds = 5;

// Each of them would end the command and begin another.
QString withoutLineBreaks(QString text)
{
    return text.replace('\r', ' ').replace('\n', ' ');
}

} // namespace

TwitchChat::TwitchChat(Scheduler& scheduler, ChatCallbacks callbacks, CredentialSource credentials)
    : m_scheduler(scheduler)
    , m_callbacks(std::move(callbacks))
    , m_credentials(std::move(credentials))
{
}

void TwitchChat::join(const QString& channel)
{
    m_channel = channel;
    connect();
}

void TwitchChat::connect()
{
    m_retry.cancel();
    m_socket.reset();
    if (m_channel.isEmpty())
        return;
    m_socket.emplace(AppInfo::value("twitch.chat"),
        net::WebSocket::Handlers{[this](const QString& frame) { receive(frame); }, [this] { connectionFailed(); }});

    // Twitch lets any "justinfan" read, whatever word stands for its password.
    const auto credentials = m_credentials();
    const QString password = credentials ? "oauth:" + credentials->token : "SPECTATEUR";
    const QString nick =
        credentials ? credentials->login : "justinfan" + QString::number(QRandomGenerator::global()->bounded(10000, 100000));
    for (const QString& line : QStringList{"CAP REQ :twitch.tv/tags", "PASS " + password, "NICK " + nick, "JOIN #" + m_channel})
        m_socket->send(withoutLineBreaks(line));
    m_callbacks.onState(std::nullopt);
}

void TwitchChat::receive(const QString& frame)
{
    for (const QString& line : frame.split("\r\n", Qt::SkipEmptyParts)) {
        if (line.startsWith("PING") && m_socket)
            m_socket->send("PONG :tmi.twitch.tv");
        else if (const auto message = ChatParsing::twitchMessage(line))
            m_callbacks.onMessage(*message);
    }
}

void TwitchChat::connectionFailed()
{
    m_retry = m_scheduler.after(retrySeconds, [this] { connect(); });
    m_callbacks.onState(L("Chat Twitch déconnecté, reconnexion…"));
}

void TwitchChat::send(const QString& text)
{
    const QString reply = withoutLineBreaks(trimSpacesAndNewlines(text));
    const auto credentials = m_credentials();
    if (reply.isEmpty() || !credentials || !m_socket || m_socket->hasFailed())
        return;
    m_socket->send("PRIVMSG #" + m_channel + " :" + reply);
    m_callbacks.onMessage({.platform = Platform::twitch, .user = credentials->login, .text = reply});
}

} // namespace vellmore
