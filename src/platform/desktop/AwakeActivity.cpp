#include "platform/desktop/AwakeActivity.h"

#include "platform/desktop/BusCall.h"

#include <QDBusUnixFileDescriptor>

#include <optional>

namespace vellmore::desktop {
namespace {

const QString applicationName = "Vellmore Live";

QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(
        "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", method);
}

} // namespace

/// Shared with the calls in flight, so that an answer that comes after the activity ended is still undone.
struct AwakeActivity::Inhibitors {
    QDBusUnixFileDescriptor sleepLock; ///< Closing it is what releases it.
    std::optional<uint> screenSaverCookie;

    ~Inhibitors()
    {
        if (screenSaverCookie)
            QDBusConnection::sessionBus().send(screenSaverCall("UnInhibit") << *screenSaverCookie);
    }
};

AwakeActivity::AwakeActivity(Scope scope, const QString& reason)
    : m_scope(scope)
    , m_inhibitors(std::make_shared<Inhibitors>())
{
    const bool keepsDisplay = scope == Scope::systemAndDisplay;
    auto lock = QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit");
    lock << QString(keepsDisplay ? "sleep:idle" : "sleep") << applicationName << reason << QString("block");
    callBus(QDBusConnection::systemBus(), lock, [held = std::weak_ptr(m_inhibitors)](const QDBusMessage& reply) {
        if (const auto inhibitors = held.lock(); inhibitors && succeeded(reply))
            inhibitors->sleepLock = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    });

    if (!keepsDisplay)
        return;
    callBus(QDBusConnection::sessionBus(), screenSaverCall("Inhibit") << applicationName << reason,
        [inhibitors = m_inhibitors](const QDBusMessage& reply) {
            if (succeeded(reply))
                inhibitors->screenSaverCookie = reply.arguments().value(0).toUInt();
        });
}

} // namespace vellmore::desktop
