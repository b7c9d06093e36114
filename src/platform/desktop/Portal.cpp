#include "platform/desktop/Portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <utility>

namespace vellmore {
namespace {

const QString service = "org.freedesktop.portal.Desktop";
const QString desktopPath = "/org/freedesktop/portal/desktop";
const QString interfacePrefix = "org.freedesktop.portal.";

// Known before the call, so that the answer cannot come before anyone listens.
QString requestPath(const QString& token)
{
    const QString sender = QDBusConnection::sessionBus().baseService().mid(1).replace('.', '_');
    return desktopPath + "/request/" + sender + '/' + token;
}

PortalAnswer readResponse(const QDBusMessage& message)
{
    using enum PortalAnswer::Outcome;
    const uint code = message.arguments().value(0).toUInt();
    return {code == 0 ? granted : code == 1 ? refused : failed, qdbus_cast<QVariantMap>(message.arguments().value(1))};
}

bool meansNoPortal(const QDBusError& error)
{
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::UnknownMethod
        || error.type() == QDBusError::UnknownInterface || error.type() == QDBusError::Disconnected;
}

} // namespace

QDBusMessage portalCall(const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, desktopPath, interfacePrefix + interface, method);
    call.setArguments(arguments);
    return call;
}

QString newPortalToken()
{
    static int count = 0;
    return QString("vellmore_portal_%1").arg(++count);
}

void closePortalObject(const QString& path, const QString& interface)
{
    QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(service, path, interfacePrefix + interface, "Close"));
}

PortalSignal::PortalSignal(const QString& path, const QString& interface, const QString& name, Handler handler)
    : m_handler(std::move(handler))
{
    QDBusConnection::sessionBus().connect(service, path, interfacePrefix + interface, name, this, SLOT(receive(QDBusMessage)));
}

void PortalSignal::receive(const QDBusMessage& message)
{
    const Handler handler = m_handler; // It may destroy this object.
    handler(message);
}

PortalRequest::PortalRequest(
    const QString& interface, const QString& method, QVariantList arguments, QVariantMap options, Handler handler)
    : m_token(newPortalToken())
    , m_path(requestPath(m_token))
    , m_handler(std::move(handler))
    , m_response(m_path, "Request", "Response", [this](const QDBusMessage& message) { answer(readResponse(message)); })
{
    options.insert("handle_token", m_token);
    arguments << options;
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(portalCall(interface, method, arguments));
    const auto finished = [this, call] {
        using enum PortalAnswer::Outcome;
        if (call.isError())
            answer({meansNoPortal(call.error()) ? unavailable : failed, {}});
    };
    if (call.isFinished()) // Without a bus, a watcher would never report.
        QMetaObject::invokeMethod(&m_response, finished, Qt::QueuedConnection);
    else
        QObject::connect(new QDBusPendingCallWatcher(call, &m_response), &QDBusPendingCallWatcher::finished, &m_response,
            finished, Qt::QueuedConnection);
}

PortalRequest::~PortalRequest()
{
    if (m_handler)
        closePortalObject(m_path, "Request");
}

void PortalRequest::answer(const PortalAnswer& answer)
{
    if (const Handler handler = std::exchange(m_handler, nullptr))
        handler(answer);
}

} // namespace vellmore
