// One Twitch channel's chat, over IRC on a WebSocket. It reconnects by itself. Main thread only.
#pragma once

#include "accounts/ChatSource.h"
#include "base/Clock.h"
#include "platform/net/WebSocket.h"

namespace vellmore {

class TwitchChat {
public:
    struct Credentials {
        QString login;
        QString token;
    };
    // Asked before each connection, since a token is renewed every few hours. Without credentials the chat is read only.
    using CredentialSource = std::function<std::optional<Credentials>()>;

    TwitchChat(Scheduler& scheduler, ChatCallbacks callbacks, CredentialSource credentials);

    // Drops the connection, and opens a new one unless the name is empty.
    void join(const QString& channel);
    // True from `join` on, also while it waits to reconnect.
    bool isJoined() const { return m_socket.has_value(); }
    // Sends a reply and reports it as a line, since Twitch sends none back. Does nothing when it cannot.
    void send(const QString& text);

private:
    void connect();
    void receive(const QString& frame);
    void connectionFailed();

    Scheduler& m_scheduler;
    const ChatCallbacks m_callbacks;
    const CredentialSource m_credentials;
    QString m_channel;
    std::optional<net::WebSocket> m_socket;
    Timer m_retry;
};

} // namespace vellmore
