// One WebSocket connection that carries text, with its certificate checked and a limit on the
// handshake's time and on a message's size. Main thread only.
#pragma once

#include "base/Clock.h"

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
        // Once the handshake has ended.
        std::function<void()> onOpen = {};
    };

    // How long a connection may stay silent before it counts as lost, since a dead route or a sleeping laptop closes
    // nothing. After `quietSeconds` without a message, `onQuiet` may send something that asks for an answer; when
    // `answerSeconds` more pass without one, the connection fails.
    struct Watchdog {
        double quietSeconds = 0;
        double answerSeconds = 0;
        std::function<void()> onQuiet = {};
    };

    // Starts connecting. The handlers run on later turns of the event loop and may destroy this object.
    WebSocket(const QUrl& url, Handlers handlers);
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;
    // Closes with "going away"; no handler runs afterwards.
    ~WebSocket();

    // Texts given before the handshake ends are sent after it, in order. True when the text was written to an open
    // connection.
    bool send(const QString& text);
    bool hasFailed() const;
    bool isOpen() const;
    // From now on, and from the last message received. A newer watchdog replaces this one.
    void watch(Scheduler& scheduler, Watchdog watchdog);

private:
    class Connection;
    struct Link;
    std::unique_ptr<Link> m_link;
};

} // namespace vellmore::net
