// The application's one HTTP client: certificates checked, a time-out and a size limit on every
// exchange, no cookies and no cache. Main thread only; nothing here blocks.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellmore::net {

using Fields = std::vector<std::pair<QString, QString>>;

// A value made safe as one query value or one path segment.
QString percentEncoded(const QString& value);
// `name=value&…`, in order, for a query or a form body.
QString encodedFields(const Fields& fields);

// Well formed, and either HTTPS or HTTP.
bool isWebAddress(const QUrl& url);

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url = {};
    Fields headers = {};
    QByteArray body = {};
    // The longest silence that is borne; a slow transfer may take longer in all.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // A longer answer is a failure.
    qint64 maxBytes = 8 * 1024 * 1024;
    // When set, takes the body of a successful answer piece by piece instead of
    // `HttpResponse::body`. Returning false fails the exchange.
    std::function<bool(const QByteArray& piece)> onData = {};
    // Download progress; `total` is negative when the server does not announce it.
    std::function<void(qint64 received, qint64 total)> onProgress = {};
};

struct HttpResponse {
    // 0 when the exchange failed.
    int status = 0;
    QByteArray body = {};
    // Why no complete answer came, in words for the user. It never quotes the address, which may
    // hold a key. An answer with an error status is not a failure.
    std::optional<QString> failure = {};

    bool ok() const { return status >= 200 && status < 300; }
};

// An exchange in flight. Destroying or replacing it, even from one of its own callbacks, aborts
// the exchange, and no callback runs afterwards.
class [[nodiscard]] HttpCall {
public:
    HttpCall() = default;
    // `done` runs once, on a later turn of the event loop.
    HttpCall(HttpRequest request, std::function<void(HttpResponse)> done);

private:
    class Exchange;
    std::shared_ptr<void> m_abortOnRelease;
};

} // namespace vellmore::net
