// One Twitch channel's chat, over IRC on a WebSocket. It probes a silent connection and reconnects by itself, waiting
// longer after each failure. Main thread only.
#pragma once

#include "accounts/Backoff.h"
#include "accounts/ChatSource.h"
#include "base/Clock.h"
#include "base/Files.h"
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

    // `onLoginRefused` is told when Twitch turns the token down, so that it can be renewed before the next connection.
    TwitchChat(Scheduler& scheduler, ChatCallbacks callbacks, CredentialSource credentials,
        std::function<void()> onLoginRefused = {}, std::function<void(bool)> onConnected = {});

    // Drops the connection, and opens a new one unless the name is empty.
    void join(const QString& channel);
    // True from `join` on, also while it waits to reconnect.
    bool isJoined() const { return !m_channel.isEmpty(); }
    // The connection is open with the credentials, so that a reply can go out.
    bool canSend() const;
    // A connection that Twitch turned away for its token is tried again at once with the new one.
    void credentialsRenewed();
    // Sends a reply and reports it as a line, since Twitch sends none back. Says why when it cannot go out now.
    Failure send(const QString& text);

private:
    void connect();
    void opened();
    void receive(const QString& frame);
    void loginRefused();
    void connectionFailed();
    void setConnected(bool connected);

    Scheduler& m_scheduler;
    const ChatCallbacks m_callbacks;
    const CredentialSource m_credentials;
    const std::function<void()> m_onLoginRefused;
    const std::function<void(bool)> m_onConnected;
    QString m_channel;
    std::optional<net::WebSocket> m_socket;
    bool m_signedIn = false;
    bool m_connected = false;
    bool m_loginRefused = false;
    Backoff m_backoff;
    Timer m_retry;
};

} // namespace vellmore
