#include "platform/net/RedirectListener.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace vellmore::net {
namespace {

constexpr qint64 maxRequestBytes = 16384;
constexpr auto connectionLifetime = std::chrono::seconds(60);

void answer(QTcpSocket& client, const RedirectListener::Handlers& handlers)
{
    const QString target = QString::fromUtf8(client.readAll()).section(' ', 1, 1, QString::SectionSkipEmpty);
    const QByteArray page = handlers.onRequest(target).toUtf8();
    client.write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(page.size())
        + "\r\nConnection: close\r\n\r\n" + page);
    client.disconnectFromHost();
}

} // namespace

RedirectListener::RedirectListener(quint16 port, Handlers handlers)
    : m_handlers(std::make_shared<const Handlers>(std::move(handlers)))
    , m_server(new QTcpServer)
{
    QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { accept(); });
    QObject::connect(m_server, &QTcpServer::acceptError, m_server, [this] { std::shared_ptr(m_handlers)->onFailure(); });
    m_server->listen(QHostAddress::LocalHost, port);
}

RedirectListener::~RedirectListener()
{
    m_server->disconnect(m_server);
    m_server->close();
    m_server->deleteLater();
}

bool RedirectListener::isListening() const
{
    return m_server->isListening();
}

void RedirectListener::accept()
{
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        client->setParent(QCoreApplication::instance());
        client->setReadBufferSize(maxRequestBytes);
        QTimer::singleShot(connectionLifetime, client, &QObject::deleteLater);
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QTcpSocket::readyRead, client, [client, weak = std::weak_ptr(m_handlers)] {
            const auto handlers = weak.lock();
            if (!handlers || client->state() != QAbstractSocket::ConnectedState)
                client->disconnectFromHost();
            else if (client->canReadLine() || client->bytesAvailable() >= maxRequestBytes)
                answer(*client, *handlers);
        });
    }
}

} // namespace vellmore::net
