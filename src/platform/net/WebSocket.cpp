#include "platform/net/WebSocket.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <chrono>
#include <utility>

namespace vellmore::net {
namespace {

constexpr auto handshakeTimeout = std::chrono::seconds(60);
constexpr auto closingTimeout = std::chrono::seconds(5);
constexpr quint64 maxMessageBytes = 1024 * 1024;

} // namespace

// Outlives its `WebSocket` for as long as the closing handshake takes.
class WebSocket::Connection : public QObject {
public:
    Connection(const QUrl& url, Handlers handlers)
        : QObject(QCoreApplication::instance())
        , m_handlers(std::move(handlers))
    {
        m_socket.setMaxAllowedIncomingFrameSize(maxMessageBytes);
        m_socket.setMaxAllowedIncomingMessageSize(maxMessageBytes);
        connect(&m_socket, &QWebSocket::connected, this, [this] { opened(); });
        connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            if (!m_released)
                m_handlers.onText(text);
        });
        // Queued, because an invalid address is reported from inside `open`.
        const auto ended = [this] { fail(); };
        connect(&m_socket, &QWebSocket::disconnected, this, ended, Qt::QueuedConnection);
        connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, ended, Qt::QueuedConnection);
        QTimer::singleShot(handshakeTimeout, this, [this] {
            if (!m_open)
                fail();
        });
        m_socket.open(url);
    }

    ~Connection() override { m_socket.disconnect(this); }

    void send(const QString& text)
    {
        if (m_failed)
            return;
        if (m_open)
            m_socket.sendTextMessage(text);
        else
            m_unsent << text;
    }

    void release()
    {
        m_released = true;
        if (!m_open || m_failed)
            return deleteLater();
        m_socket.close(QWebSocketProtocol::CloseCodeGoingAway);
        QTimer::singleShot(closingTimeout, this, &QObject::deleteLater);
    }

    bool hasFailed() const { return m_failed; }

private:
    void opened()
    {
        m_open = true;
        for (const QString& text : std::exchange(m_unsent, {})) {
            if (!m_released)
                m_socket.sendTextMessage(text);
        }
    }

    void fail()
    {
        if (std::exchange(m_failed, true))
            return;
        m_socket.abort();
        if (m_released)
            deleteLater();
        else
            m_handlers.onFailure();
    }

    Handlers m_handlers;
    QWebSocket m_socket;
    QStringList m_unsent;
    bool m_open = false;
    bool m_failed = false;
    bool m_released = false;
};

// Null once the application object, which owns every connection, is gone.
struct WebSocket::Link {
    QPointer<Connection> connection;
};

WebSocket::WebSocket(const QUrl& url, Handlers handlers)
    : m_link(std::make_unique<Link>(Link{new Connection(url, std::move(handlers))}))
{
}

WebSocket::~WebSocket()
{
    if (m_link->connection)
        m_link->connection->release();
}

void WebSocket::send(const QString& text)
{
    if (m_link->connection)
        m_link->connection->send(text);
}

bool WebSocket::hasFailed() const
{
    return !m_link->connection || m_link->connection->hasFailed();
}

} // namespace vellmore::net
