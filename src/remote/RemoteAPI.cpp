#include "remote/RemoteAPI.h"

#include "base/Json.h"
#include "base/Text.h"
#include "remote/LocalNetwork.h"
#include "remote/PhoneRemotePage.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QRandomGenerator>

namespace vellmore {
namespace {

constexpr int statusOK = 200;
constexpr int statusFound = 302;
constexpr int statusForbidden = 403;
constexpr int statusNotFound = 404;
constexpr int statusConflict = 409;
constexpr int statusTooManyRequests = 429;

constexpr std::size_t failuresThatLock = 10;
constexpr double failureMemorySeconds = 60;
constexpr double lockSeconds = 60;

constexpr int tokenLength = 12;
/// Without the letters and digits that look alike.
constexpr std::string_view tokenAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";

constexpr int iconSide = 512;

/// What a browser asks of a server's root by itself, beside the page that it was sent to: no guess at the token.
bool isAskedByItself(const QString& path)
{
    static const QStringList paths{"/favicon.ico", "/apple-touch-icon.png", "/apple-touch-icon-precomposed.png"};
    return paths.contains(path);
}

/// Takes the same time wherever the two differ.
bool isSameSecret(const QByteArray& given, const QByteArray& expected)
{
    const auto byte = [](const QByteArray& bytes, qsizetype index) { return index < bytes.size() ? bytes[index] : '\0'; };
    int difference = given.size() != expected.size();
    for (qsizetype index = 0; index < std::max(given.size(), expected.size()); ++index)
        difference |= byte(given, index) ^ byte(expected, index);
    return difference == 0;
}

QByteArray framed(const RemoteAPI::Response& response)
{
    return "HTTP/1.1 " + QByteArray::number(response.status) + (response.status == statusOK ? " OK" : " Error")
        + "\r\nX-Frame-Options: DENY"
          "\r\nX-Content-Type-Options: nosniff"
          "\r\nReferrer-Policy: no-referrer"
          "\r\nContent-Security-Policy: default-src 'self'; script-src 'self' 'unsafe-inline'; "
          "style-src 'unsafe-inline'; frame-ancestors 'none'"
          "\r\nContent-Type: "
        + response.contentType
        + "; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " + QByteArray::number(response.body.size())
        + (response.location.isEmpty() ? QByteArray() : "\r\nLocation: " + response.location) + "\r\nConnection: close\r\n\r\n"
        + response.body;
}

QByteArray stateDocument(const RemoteStatus& status)
{
    return dumpJson({
        {"scenes", std::vector(status.scenes.begin(), status.scenes.end())},
        {"active", status.active},
        {"live", status.live},
        {"recording", status.recording},
        {"liveMuted", status.liveMuted},
        {"discordMuted", status.discordMuted},
        {"micMuted", status.micMuted},
        {"score", formatText("%d – %d", status.homeScore, status.awayScore)},
    });
}

QByteArray actionList()
{
    QStringList paths;
    for (const StudioAction action : allCases<StudioAction>())
        paths << path(action);
    return ("Vellmore Live : " + paths.join(", ")).toUtf8();
}

const QByteArray& iconPNG()
{
    static const QByteArray png = [] {
        QImage image(iconSide, iconSide, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(image.rect(), QGuiApplication::windowIcon().pixmap(image.size()));
        }
        QBuffer file;
        image.save(&file, "PNG");
        return file.data();
    }();
    return png;
}

QString address(const QString& host, quint16 port, const QString& token)
{
    return formatText("http://%@:%d/%@/", host, port, token);
}

} // namespace

RemoteAPI::RemoteAPI(Studio studio, Scheduler& scheduler)
    : m_studio(std::move(studio))
    , m_scheduler(scheduler)
    , m_listener(
          RequestListener::Reach::thisMachine, port, [this](const QByteArray& request) { return respond(request, false); },
          scheduler)
    , m_phoneListener(
          RequestListener::Reach::localNetwork, phonePort, [this](const QByteArray& request) { return respond(request, true); },
          scheduler)
{
}

void RemoteAPI::update(const Configuration& configuration)
{
    m_token = configuration.token;
    switchListener(m_phoneListener, configuration.phone, phonePort, phoneProblem);
    switchListener(m_listener, configuration.local, port, localProblem);
}

void RemoteAPI::switchListener(RequestListener& listener, bool on, quint16 listenerPort, Published<Failure>& problem)
{
    if (!on)
        listener.stop();
    const Failure reason = on ? listener.start() : std::nullopt;
    const bool isNews = reason && !problem();
    problem = reason ? Failure(L("Télécommande indisponible : impossible d'ouvrir le port %d (%@).", listenerPort, *reason))
                     : std::nullopt;
    if (isNews && m_studio.onFailure)
        m_studio.onFailure(*problem());
}

QString RemoteAPI::baseURL() const
{
    return address("127.0.0.1", port, m_token());
}

std::optional<QString> RemoteAPI::phoneURL() const
{
    const QString& token = m_token();
    const auto host = localIPv4();
    return host ? std::optional(address(*host, phonePort, token)) : std::nullopt;
}

QString RemoteAPI::newToken()
{
    QString token;
    while (token.size() < tokenLength)
        token += QLatin1Char(tokenAlphabet[QRandomGenerator::system()->bounded(quint32(tokenAlphabet.size()))]);
    return token;
}

QByteArray RemoteAPI::respond(const QByteArray& request, bool phone)
{
    return framed(handleRequest(QString::fromUtf8(request).split(' ', Qt::SkipEmptyParts).value(1), phone));
}

RemoteAPI::Response RemoteAPI::handleRequest(const QString& path, bool phone)
{
    if (m_scheduler.now() < m_lockedUntil)
        return {statusTooManyRequests, L("Trop d'essais : réessaie dans une minute.").toUtf8()};

    const QString withoutQuery = path.split('?', Qt::SkipEmptyParts).value(0);
    if (isAskedByItself(withoutQuery))
        return {statusNotFound, {}};
    const QStringList components = withoutQuery.split('/', Qt::SkipEmptyParts);
    if (components.isEmpty() || !isSameSecret(components.first().toUtf8(), m_token().toUtf8())) {
        countFailure();
        return {statusForbidden, L("Adresse incorrecte : copie-la depuis Vellmore Live (Réglages).").toUtf8()};
    }
    const QString routed = components.mid(1).join('/');
    // The page's links are relative to its folder: opened without the final slash, they would fall outside the token.
    if (phone && routed.isEmpty() && !withoutQuery.endsWith('/'))
        return {.status = statusFound, .body = {}, .location = ('/' + m_token() + '/').toUtf8()};
    return route(routed, phone);
}

void RemoteAPI::countFailure()
{
    const double now = m_scheduler.now();
    std::erase_if(m_failures, [&](double time) { return now - time >= failureMemorySeconds; });
    m_failures.push_back(now);
    if (m_failures.size() >= failuresThatLock) {
        m_lockedUntil = now + lockSeconds;
        m_failures.clear();
    }
}

RemoteAPI::Response RemoteAPI::route(const QString& route, bool phone) const
{
    if (route.isEmpty())
        return phone ? Response{statusOK, PhoneRemotePage::html(), "text/html"} : Response{statusOK, actionList()};
    if (route == "state")
        return {statusOK, stateDocument(m_studio.state()), "application/json"};
    if (route == "manifest.json")
        return {statusOK, PhoneRemotePage::manifest, "application/manifest+json"};
    if (route == "icon.png")
        return {statusOK, iconPNG(), "image/png"};

    constexpr auto actions = allCases<StudioAction>();
    const auto action = std::ranges::find(actions, route, [](StudioAction each) { return path(each); });
    if (action == actions.end())
        return {statusNotFound, ("Action inconnue : " + route).toUtf8()};
    // Whoever asks for the live is not at the window: the refusal goes to them rather than to a banner.
    if (*action != StudioAction::toggleLive)
        m_studio.perform(*action);
    else if (const Failure refusal = m_studio.toggleLive())
        return {statusConflict, refusal->toUtf8()};
    return {statusOK, "ok"};
}

} // namespace vellmore
