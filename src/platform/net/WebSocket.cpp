#include "platform/net/WebSocket.h"

#include "platform/net/Reachability.h"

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

// Outlives its `WebSocket` for as long as the closing handshake takes. Once released, it keeps nothing that the owner
// gave it, neither its handlers nor its scheduler, since the owner may be gone before the handshake ends.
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
            heard();
            run(m_handlers.onText, text);
        });
        connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this] { heard(); });
        connect(&m_socket, &QWebSocket::pong, this, [this] { heard(); });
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

    bool send(const QString& text)
    {
        if (m_failed)
            return false;
        if (!m_open) {
            m_unsent << text;
            return false;
        }
        m_socket.sendTextMessage(text);
        return true;
    }

    void watch(Scheduler& scheduler, Watchdog watchdog)
    {
        m_scheduler = &scheduler;
        m_watchdog = std::move(watchdog);
        heard();
        armWatchdog(m_watchdog.quietSeconds);
    }

    void release()
    {
        m_released = true;
        m_watchTimer.cancel();
        m_scheduler = nullptr;
        m_watchdog = {};
        m_handlers = {};
        if (!m_open || m_failed)
            return deleteLater();
        m_socket.close(QWebSocketProtocol::CloseCodeGoingAway);
        QTimer::singleShot(closingTimeout, this, &QObject::deleteLater);
    }

    bool hasFailed() const { return m_failed; }
    bool isOpen() const { return m_open && !m_failed; }

private:
    // From a copy, since a handler may destroy the WebSocket, and releasing drops the handlers.
    template <typename Handler, typename... Arguments>
    static void run(const Handler& handler, const Arguments&... arguments)
    {
        if (const Handler copy = handler)
            copy(arguments...);
    }

    void heard()
    {
        m_probing = false;
        if (m_scheduler)
            m_lastHeard = m_scheduler->now();
    }

    void armWatchdog(double seconds)
    {
        m_watchTimer = m_scheduler->after(seconds, [this] { checkSilence(); });
    }

    // Messages only move the time of the last one, so that a busy connection costs no timer.
    void checkSilence()
    {
        if (m_failed || m_released)
            return;
        const double silence = m_scheduler->now() - m_lastHeard;
        if (m_probing)
            return fail();
        if (silence < m_watchdog.quietSeconds)
            return armWatchdog(m_watchdog.quietSeconds - silence);
        if (m_watchdog.answerSeconds <= 0)
            return fail();
        m_probing = true;
        armWatchdog(m_watchdog.answerSeconds);
        run(m_watchdog.onQuiet);
    }

    void opened()
    {
        heard();
        m_open = true;
        for (const QString& text : std::exchange(m_unsent, {})) {
            if (!m_released)
                m_socket.sendTextMessage(text);
        }
        run(m_handlers.onOpen);
        noteAnswered();
    }

    void fail()
    {
        if (std::exchange(m_failed, true))
            return;
        m_watchTimer.cancel();
        m_socket.abort();
        if (m_released)
            deleteLater();
        else
            run(m_handlers.onFailure);
    }

    Handlers m_handlers;
    QWebSocket m_socket;
    QStringList m_unsent;
    Scheduler* m_scheduler = nullptr;
    Watchdog m_watchdog;
    Timer m_watchTimer;
    double m_lastHeard = 0;
    bool m_probing = false;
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

bool WebSocket::send(const QString& text)
{
    return m_link->connection && m_link->connection->send(text);
}

void WebSocket::watch(Scheduler& scheduler, Watchdog watchdog)
{
    if (m_link->connection)
        m_link->connection->watch(scheduler, std::move(watchdog));
}

bool WebSocket::isOpen() const
{
    return m_link->connection && m_link->connection->isOpen();
}

bool WebSocket::hasFailed() const
{
    return !m_link->connection || m_link->connection->hasFailed();
}

} // namespace vellmore::net
