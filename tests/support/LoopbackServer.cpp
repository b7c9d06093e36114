#include "support/LoopbackServer.h"

#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <stdexcept>

namespace vellmore::test {
namespace {

constexpr qint64 maxHeadBytes = 64 * 1024;
const QByteArray endOfHead = "\r\n\r\n";

QMap<QString, QString> decodedFields(const QByteArray& text)
{
    const auto decode = [](QByteArray part) { return QUrl::fromPercentEncoding(part.replace('+', ' ')); };
    QMap<QString, QString> fields;
    for (const QByteArray& pair : text.split('&')) {
        if (const auto equals = pair.indexOf('='); equals > 0)
            fields[decode(pair.left(equals))] = decode(pair.mid(equals + 1));
    }
    return fields;
}

ServedRequest parseHead(const QByteArray& head)
{
    QStringList lines = QString::fromUtf8(head).split("\r\n");
    const QString first = lines.takeFirst();
    ServedRequest request;
    request.method = first.section(' ', 0, 0);
    request.target = first.section(' ', 1, 1);
    for (const QString& line : lines)
        request.headers[line.section(':', 0, 0).toLower()] = line.section(':', 1).trimmed();
    return request;
}

QString routeOf(const ServedRequest& request)
{
    return request.method + ' ' + request.path();
}

void write(QTcpSocket* client, const ServedAnswer& answer)
{
    if (answer.status == 0)
        return client->abort();
    QMap<QByteArray, QByteArray> headers{{"Content-Type", "application/json"},
        {"Content-Length", QByteArray::number(answer.body.size())}, {"Connection", "close"}};
    headers.insert(answer.headers);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status";
    for (const auto& [name, value] : headers.asKeyValueRange())
        head += "\r\n" + name + ": " + value;
    client->write(head + endOfHead + answer.body);
    client->disconnectFromHost();
}

} // namespace

QMap<QString, QString> ServedRequest::query() const
{
    return decodedFields(target.section('?', 1).toUtf8());
}

QMap<QString, QString> ServedRequest::form() const
{
    return decodedFields(body);
}

ServedSocket::ServedSocket(QWebSocket* socket)
    : path(socket->requestUrl().path().isEmpty() ? "/" : socket->requestUrl().path())
    , m_socket(socket)
{
    socket->setParent(nullptr);
    QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
        if (!m_silent)
            received << text;
    });
}

ServedSocket::~ServedSocket() = default;

void ServedSocket::send(const QString& text)
{
    if (m_silent)
        return;
    m_socket->sendTextMessage(text);
    m_socket->flush();
}

void ServedSocket::sendBinary(const QByteArray& data)
{
    if (!m_silent)
        m_socket->sendBinaryMessage(data);
}

void ServedSocket::fallSilent()
{
    m_silent = true;
}

void ServedSocket::drop()
{
    m_socket->abort();
}

bool ServedSocket::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

int ServedSocket::closeCode() const
{
    return m_socket->closeCode();
}

LoopbackServer::LoopbackServer()
    : m_upgrader(std::make_unique<QWebSocketServer>("loopback", QWebSocketServer::NonSecureMode))
{
    if (!m_listener.listen(QHostAddress::LocalHost))
        throw std::runtime_error("cannot listen on the loopback interface");
    QObject::connect(&m_listener, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* client = m_listener.nextPendingConnection()) {
            // Otherwise a few small messages wait for the peer's delayed acknowledgement, which takes longer in real
            // time than minutes of a test's clock.
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_clients.emplace_back(client);
            QObject::connect(client, &QTcpSocket::readyRead, &m_listener, [this, client] { read(client); });
        }
    });
    QObject::connect(m_upgrader.get(), &QWebSocketServer::newConnection, [this] {
        while (QWebSocket* socket = m_upgrader->nextPendingConnection()) {
            std::erase_if(m_handshakes,
                [&](const QPointer<QTcpSocket>& client) { return !client || client->peerPort() == socket->peerPort(); });
            m_sockets.push_back(std::make_unique<ServedSocket>(socket));
        }
    });
}

LoopbackServer::~LoopbackServer()
{
    for (const QPointer<QTcpSocket>& client : m_handshakes)
        delete client.data();
}

QString LoopbackServer::url(const QString& path) const
{
    return "http://127.0.0.1:" + QString::number(port()) + path;
}

QString LoopbackServer::socketUrl(const QString& path) const
{
    return "ws://127.0.0.1:" + QString::number(port()) + path;
}

void LoopbackServer::on(const QString& route, Handler handler)
{
    m_routes[route] = std::move(handler);
}

void LoopbackServer::on(const QString& route, ServedAnswer answer)
{
    onEach(route, {std::move(answer)});
}

void LoopbackServer::onEach(const QString& route, std::vector<ServedAnswer> answers)
{
    on(route, [answers = std::move(answers), next = size_t{0}](const ServedRequest&) mutable {
        return answers[std::min(next++, answers.size() - 1)];
    });
}

void LoopbackServer::hold(const QString& route)
{
    m_held[route];
}

void LoopbackServer::release(const QString& route)
{
    for (const auto& [client, answer] : m_held.take(route)) {
        if (client && client->state() == QAbstractSocket::ConnectedState)
            write(client, answer);
    }
}

std::vector<ServedRequest> LoopbackServer::requests(const QString& route) const
{
    std::vector<ServedRequest> matching;
    std::ranges::copy_if(m_requests, std::back_inserter(matching),
        [&](const ServedRequest& request) { return route.isEmpty() || routeOf(request) == route; });
    return matching;
}

std::size_t LoopbackServer::exchangesInFlight() const
{
    return std::ranges::count_if(m_clients,
        [](const QPointer<QTcpSocket>& client) { return client && client->state() == QAbstractSocket::ConnectedState; });
}

std::vector<ServedSocket*> LoopbackServer::sockets(const QString& path) const
{
    std::vector<ServedSocket*> matching;
    for (const auto& socket : m_sockets) {
        if (socket->path == path)
            matching.push_back(socket.get());
    }
    return matching;
}

void LoopbackServer::read(QTcpSocket* client)
{
    // Only peek until the request is whole: a WebSocket handshake is handed over unread.
    const QByteArray start = client->peek(maxHeadBytes);
    const auto headSize = start.indexOf(endOfHead);
    if (headSize < 0)
        return;
    ServedRequest request = parseHead(start.left(headSize));
    if (request.headers.value("upgrade").toLower() == "websocket") {
        std::erase(m_clients, client);
        m_handshakes.emplace_back(client);
        client->disconnect(&m_listener);
        client->setParent(nullptr);
        m_upgrader->handleConnection(client);
        return;
    }
    const qint64 bodySize = request.headers.value("content-length").toLongLong();
    if (client->bytesAvailable() < headSize + endOfHead.size() + bodySize)
        return;
    client->skip(headSize + endOfHead.size());
    request.body = client->read(bodySize);
    QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    serve(client, request);
}

void LoopbackServer::serve(QTcpSocket* client, const ServedRequest& request)
{
    m_requests.push_back(request);
    const QString route = routeOf(request);
    const ServedAnswer answer = m_routes.contains(route) ? m_routes[route](request) : ServedAnswer{.status = 404};
    if (m_held.contains(route))
        m_held[route].emplace_back(client, answer);
    else
        write(client, answer);
}

} // namespace vellmore::test
