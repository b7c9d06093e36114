// Receives the browser when a sign-in page sends it back to this computer. It listens on the loopback
// interface only, and answers every request with one page. Main thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QTcpServer;

namespace vellmore::net {

class RedirectListener {
public:
    // Either of them may destroy the listener; the page is still sent.
    struct Handlers {
        // Takes the path and query that were asked for, and gives the HTML to show.
        std::function<QString(const QString& target)> onRequest;
        // The port can no longer take connections.
        std::function<void()> onFailure;
    };

    RedirectListener(quint16 port, Handlers handlers);
    RedirectListener(const RedirectListener&) = delete;
    RedirectListener& operator=(const RedirectListener&) = delete;
    ~RedirectListener();

    // False when the port could not be opened.
    bool isListening() const;

private:
    void accept();

    std::shared_ptr<const Handlers> m_handlers;
    QTcpServer* m_server;
};

} // namespace vellmore::net
