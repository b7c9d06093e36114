#include "platform/net/Http.h"

#include "base/Text.h"
#include "platform/net/Reachability.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>

namespace vellmore::net {
namespace {

constexpr int firstServerError = 500;

QNetworkAccessManager& sharedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QNetworkRequest toQtRequest(const HttpRequest& request)
{
    QNetworkRequest result(request.url);
    for (const auto& [name, value] : request.headers)
        result.setRawHeader(name.toUtf8(), value.toUtf8().replace('\r', ' ').replace('\n', ' '));
    result.setTransferTimeout(int(request.timeout.count()));
    result.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Callers need the body of a 401 answer, which Qt's HTTP/2 code keeps for its own login dialogue.
    result.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirection repeats headers and body, so credentials must not follow it to another host.
    const bool mayHoldCredentials = result.hasRawHeader("Authorization") || !request.body.isEmpty();
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        mayHoldCredentials ? QNetworkRequest::SameOriginRedirectPolicy : QNetworkRequest::NoLessSafeRedirectPolicy);
    return result;
}

QNetworkReply* begin(const HttpRequest& request)
{
    if (request.method == "GET")
        return sharedManager().get(toQtRequest(request));
    return sharedManager().sendCustomRequest(toQtRequest(request), request.method, request.body);
}

QString describe(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError: return L("serveur introuvable, vérifie ta connexion Internet");
    case QNetworkReply::ConnectionRefusedError: return L("le serveur refuse la connexion");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // how Qt reports its transfer time-out
        return L("le serveur ne répond pas");
    case QNetworkReply::SslHandshakeFailedError:
        return L("connexion sécurisée impossible, le certificat du serveur n'est pas reconnu");
    default: return L("la connexion réseau a été perdue");
    }
}

} // namespace

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == "https" || url.scheme() == "http");
}

QString percentEncoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString encodedFields(const Fields& fields)
{
    QStringList pairs;
    for (const auto& [name, value] : fields)
        pairs << name + '=' + percentEncoded(value);
    return pairs.join('&');
}

// Deleted through the event loop, so that a callback may drop the `HttpCall` under its feet.
class HttpCall::Exchange : public QObject {
public:
    Exchange(HttpRequest request, std::function<void(HttpResponse)> done)
        : QObject(&sharedManager())
        , m_request(std::move(request))
        , m_done(std::move(done))
    {
        if (!isWebAddress(m_request.url)) {
            QMetaObject::invokeMethod(
                this, [this] { fail(L("adresse invalide")); }, Qt::QueuedConnection);
            return;
        }
        m_reply = begin(m_request);
        m_reply->setParent(this);
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { takeAvailableBytes(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { complete(); });
    }

    void abort()
    {
        m_done = nullptr;
        if (m_reply) {
            m_reply->disconnect(this);
            // Aborting from inside one of the reply's own signals upsets Qt.
            QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
        deleteLater();
    }

private:
    int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    void takeAvailableBytes()
    {
        if (!m_reply->isOpen() || m_reply->bytesAvailable() == 0)
            return;
        const QByteArray piece = m_reply->readAll();
        m_received += piece.size();
        if (m_received > m_request.maxBytes)
            return fail(L("la réponse du serveur est trop grande"));
        if (!m_request.onData || status() / 100 != 2)
            m_body += piece;
        else if (!m_request.onData(piece))
            return fail(L("impossible d'enregistrer les données reçues"));
        if (m_done && m_request.onProgress) {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            m_request.onProgress(m_received, length.isValid() ? length.toLongLong() : -1);
        }
    }

    void complete()
    {
        takeAvailableBytes();
        // Qt counts error statuses as errors too; their codes start after those of the transport.
        const auto error = m_reply->error();
        const bool answered = error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
        if (answered && status() != 0) {
            // A server that is down answers too, but says nothing of the network.
            const bool reachable = status() < firstServerError;
            finish({.status = status(), .body = std::move(m_body)});
            if (reachable)
                noteAnswered();
        } else {
            fail(describe(error));
        }
    }

    void fail(const QString& reason) { finish({.failure = reason}); }

    void finish(HttpResponse response)
    {
        const auto done = std::move(m_done);
        abort();
        if (done)
            done(std::move(response));
    }

    HttpRequest m_request;
    std::function<void(HttpResponse)> m_done;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_body;
    qint64 m_received = 0;
};

HttpCall::HttpCall(HttpRequest request, std::function<void(HttpResponse)> done)
{
    const QPointer<Exchange> exchange = new Exchange(std::move(request), std::move(done));
    m_abortOnRelease = std::shared_ptr<void>(nullptr, [exchange](void*) {
        if (exchange)
            exchange->abort();
    });
}

} // namespace vellmore::net
