// One WebSocket connection that carries text, with its certificate checked and a limit on the
// handshake's time and on a message's size. Main thread only.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace vellmore::net {

class WebSocket {
public:
    struct Handlers {
        // Binary messages are ignored.
        std::function<void(const QString&)> onText;
        // Once at most: the connection could not be made, was lost, or was closed by the server.
        std::function<void()> onFailure;
    };

    // Starts connecting. The handlers run on later turns of the event loop and may destroy this object.
    WebSocket(const QUrl& url, Handlers handlers);
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;
    // Closes with "going away"; no handler runs afterwards.
    ~WebSocket();

    // Texts given before the handshake ends are sent after it, in order.
    void send(const QString& text);
    bool hasFailed() const;

private:
    class Connection;
    struct Link;
    std::unique_ptr<Link> m_link;
};

} // namespace vellmore::net
