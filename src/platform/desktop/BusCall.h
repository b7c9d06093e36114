// A D-Bus call that never holds up the main thread. For this folder's own sources only.
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <functional>

namespace vellmore::desktop {

inline bool succeeded(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

/// `done` gets the reply or an error, always later and on the main thread, also when there is no bus.
inline void callBus(const QDBusConnection& bus, const QDBusMessage& call, std::function<void(const QDBusMessage&)> done)
{
    if (!bus.isConnected()) {
        QTimer::singleShot(0, qApp, [done = std::move(done)] { done({}); });
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->reply());
    });
}

} // namespace vellmore::desktop
