// Stands in for an internet service: HTTP and WebSocket on one free loopback port, over real
// sockets. It runs on the test's main thread, so it answers while the test spins in `waitUntil`.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace vellmore::test {

struct ServedRequest {
    QString method;
    // Path and query, exactly as they were sent.
    QString target;
    // Names in lower case.
    QMap<QString, QString> headers;
    QByteArray body;

    QString path() const { return target.section('?', 0, 0); }
    // The decoded fields of the query, and of a form body.
    QMap<QString, QString> query() const;
    QMap<QString, QString> form() const;
};

struct ServedAnswer {
    int status = 200;
    QByteArray body = {};
    // They replace the defaults: a JSON content type and the body's true length.
    QMap<QByteArray, QByteArray> headers = {};

    // Hangs up without a word.
    static ServedAnswer dropped() { return {.status = 0}; }
};

// The server's end of one WebSocket connection.
class ServedSocket {
public:
    explicit ServedSocket(QWebSocket* socket);
    ~ServedSocket();

    void send(const QString& text);
    void sendBinary(const QByteArray& data);
    // Cuts the connection without a closing handshake.
    void drop();
    // Behaves as a dead route does: keeps the connection open, sends nothing more, and takes in nothing more.
    void fallSilent();
    bool isSilent() const { return m_silent; }
    bool isOpen() const;
    int closeCode() const;

    const QString path;
    QStringList received;

private:
    std::unique_ptr<QWebSocket> m_socket;
    bool m_silent = false;
};

class LoopbackServer {
public:
    using Handler = std::function<ServedAnswer(const ServedRequest&)>;

    LoopbackServer();
    ~LoopbackServer();

    // "http://127.0.0.1:port" and "ws://127.0.0.1:port", followed by the path.
    QString url(const QString& path = {}) const;
    QString socketUrl(const QString& path = {}) const;
    quint16 port() const { return m_listener.serverPort(); }

    // A route is a method and a path without query: "GET /helix/users". Others get a 404.
    void on(const QString& route, Handler handler);
    void on(const QString& route, ServedAnswer answer);
    // Gives the answers in turn, and the last one from then on.
    void onEach(const QString& route, std::vector<ServedAnswer> answers);
    // Keeps the route's answers back until `release`.
    void hold(const QString& route);
    void release(const QString& route);

    // What has arrived so far on the route, or on all routes.
    std::vector<ServedRequest> requests(const QString& route = {}) const;
    // HTTP connections open now whose exchange has not ended, and WebSocket handshakes under way.
    std::size_t exchangesInFlight() const;
    // Every WebSocket accepted so far on the path, closed ones included, oldest first.
    std::vector<ServedSocket*> sockets(const QString& path) const;

private:
    void read(QTcpSocket* client);
    void serve(QTcpSocket* client, const ServedRequest& request);

    QTcpServer m_listener;
    std::unique_ptr<QWebSocketServer> m_upgrader;
    QMap<QString, Handler> m_routes;
    QMap<QString, std::vector<std::pair<QPointer<QTcpSocket>, ServedAnswer>>> m_held;
    std::vector<ServedRequest> m_requests;
    std::vector<QPointer<QTcpSocket>> m_clients;
    // Handed to the upgrader, which owns a socket only once its handshake has ended, and lets go of it if it goes first.
    std::vector<QPointer<QTcpSocket>> m_handshakes;
    std::vector<std::unique_ptr<ServedSocket>> m_sockets;
};

} // namespace vellmore::test
