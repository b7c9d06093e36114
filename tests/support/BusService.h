// A stand-in for one of the desktop's services, on a connection of its own to the session bus.
// Its users link Qt's DBus module. Main thread.
#pragma once

#include "base/MainThread.h"
#include "support/Support.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace vellmore::test {

class BusService final : private QDBusVirtualObject {
public:
    /// Gives the values that answer a call.
    using Answer = std::function<QVariantList(const QDBusMessage& call)>;

    explicit BusService(const QString& name, Answer answer = {})
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
        , m_answer(std::move(answer))
    {
        EXPECT_TRUE(m_bus.registerVirtualObject("/org", this, QDBusConnection::SubPath));
        EXPECT_TRUE(m_bus.registerService(name));
    }

    ~BusService() override
    {
        m_bus.unregisterObject("/org", QDBusConnection::UnregisterTree);
        m_bus.unregisterService(m_bus.name());
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    /// Waits for the oldest call of `method` that has not been taken yet.
    QDBusMessage take(const QString& method)
    {
        const auto find = [&] { return std::ranges::find(m_calls, method, &QDBusMessage::member); };
        if (!waitUntil([&] { return find() != m_calls.end(); }))
            throw std::runtime_error(method.toStdString() + " was never called");
        return m_calls.takeAt(find() - m_calls.begin());
    }

    void emitSignal(const QString& path, const QString& interface, const QString& name, const QVariantList& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

    /// Grants a call to the desktop portal, which answers with a signal.
    void grant(const QDBusMessage& call, const QVariantMap& results = {})
    {
        const QString token = qdbus_cast<QVariantMap>(call.arguments().last()).value("handle_token").toString();
        emitSignal(call.path() + "/request/" + call.service().mid(1).replace('.', '_') + '/' + token,
            "org.freedesktop.portal.Request", "Response", {0U, results});
    }

private:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& call, const QDBusConnection&) override
    {
        m_lifetime.post([this, call] {
            m_calls.append(call);
            m_bus.send(call.createReply(m_answer ? m_answer(call) : QVariantList()));
        });
        return true;
    }

    QDBusConnection m_bus;
    Answer m_answer;
    QList<QDBusMessage> m_calls;
    Lifetime m_lifetime;
};

} // namespace vellmore::test
