// The few AT-SPI calls that we need, spoken directly over D-Bus.
#include "platform/desktop/Accessibility.h"

#include "base/Clock.h"
#include "base/Uuid.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <deque>

namespace vellmore::desktop {
namespace {

constexpr int callTimeoutMilliseconds = 2000;
constexpr double searchSeconds = 10;

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString statusInterface = QStringLiteral("org.a11y.Status");

enum Role : unsigned { checkBox = 7, pushButton = 43, toggleButton = 62, switchButton = 130 };
enum StateBit { checked = 4, pressed = 20, checkable = 41 };

QDBusMessage send(const QDBusConnection& bus, const AccessibleElement& target, const QString& interface, const QString& method,
    const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(target.service, target.path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, callTimeoutMilliseconds);
}

QDBusMessage askLauncher(const QString& interface, const QString& method, const QVariantList& arguments = {})
{
    return send(QDBusConnection::sessionBus(), {"org.a11y.Bus", "/org/a11y/bus"}, interface, method, arguments);
}

/// The first value of a reply of that signature; invalid for an error or anything else.
QVariant answer(const QDBusMessage& reply, const char* signature)
{
    const bool fits = reply.type() == QDBusMessage::ReplyMessage && reply.signature() == signature;
    return fits ? reply.arguments().value(0) : QVariant();
}

QVariant propertyValue(const QDBusMessage& reply)
{
    return answer(reply, "v").value<QDBusVariant>().variant();
}

bool hasTwoStates(unsigned role)
{
    return role == checkBox || role == toggleButton || role == switchButton;
}

} // namespace

Accessibility::Accessibility()
    : m_connectionName("accessibility-" + Uuid::create().toString())
{
}

Accessibility::~Accessibility()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool Accessibility::isEnabled() const
{
    return propertyValue(askLauncher(propertiesInterface, "Get", {statusInterface, "IsEnabled"})).toBool();
}

bool Accessibility::enable() const
{
    const QVariant on = QVariant::fromValue(QDBusVariant(true));
    return askLauncher(propertiesInterface, "Set", {statusInterface, "IsEnabled", on}).type() == QDBusMessage::ReplyMessage;
}

bool Accessibility::connect()
{
    if (QDBusConnection(m_connectionName).isConnected())
        return true;
    QDBusConnection::disconnectFromBus(m_connectionName);
    const QString address = answer(askLauncher("org.a11y.Bus", "GetAddress"), "s").toString();
    return !address.isEmpty() && QDBusConnection::connectToBus(address, m_connectionName).isConnected();
}

QDBusMessage Accessibility::call(
    const AccessibleElement& element, const QString& interface, const QString& method, const QVariantList& arguments) const
{
    return send(QDBusConnection(m_connectionName), element, interface, method, arguments);
}

std::vector<AccessibleElement> Accessibility::children(const AccessibleElement& element) const
{
    std::vector<AccessibleElement> found;
    const QVariant reply = answer(call(element, accessibleInterface, "GetChildren"), "a(so)");
    if (!reply.isValid())
        return found;
    const auto list = reply.value<QDBusArgument>();
    for (list.beginArray(); !list.atEnd(); list.endStructure()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        found.push_back({service, path.path()});
    }
    list.endArray();
    return found;
}

unsigned Accessibility::role(const AccessibleElement& element) const
{
    return answer(call(element, accessibleInterface, "GetRole"), "u").toUInt();
}

std::vector<AccessibleElement> Accessibility::applications(const std::function<bool(qint64)>& accepts)
{
    if (!connect())
        return {};
    std::vector<AccessibleElement> roots = children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"});
    std::erase_if(roots, [&](const AccessibleElement& root) {
        const QDBusMessage reply = call({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", {root.service});
        return !accepts(answer(reply, "u").toLongLong());
    });
    return roots;
}

std::optional<AccessibleElement> Accessibility::findButton(
    const std::vector<AccessibleElement>& roots, const std::function<bool(const QString&)>& accepts) const
{
    // Applications built on Chromium describe their pages only after somebody has asked for such details.
    for (const AccessibleElement& root : roots) {
        for (const AccessibleElement& window : children(root)) {
            call(window, accessibleInterface, "GetAttributes");
            call(window, accessibleInterface, "GetRelationSet");
        }
    }
    // Level by level: a window's own controls lie far less deep than its content.
    const double deadline = hostSeconds() + searchSeconds;
    std::deque<AccessibleElement> waiting(roots.begin(), roots.end());
    for (; !waiting.empty() && !m_isCancelled && hostSeconds() < deadline; waiting.pop_front()) {
        const AccessibleElement element = waiting.front();
        if (const unsigned kind = role(element); kind != pushButton && !hasTwoStates(kind))
            std::ranges::move(children(element), std::back_inserter(waiting));
        else if (accepts(name(element)))
            return element;
    }
    return std::nullopt;
}

QString Accessibility::name(const AccessibleElement& element) const
{
    return propertyValue(call(element, propertiesInterface, "Get", {accessibleInterface, "Name"})).toString();
}

std::optional<bool> Accessibility::isOn(const AccessibleElement& element) const
{
    const QVariant reply = answer(call(element, accessibleInterface, "GetState"), "au");
    if (!reply.isValid())
        return std::nullopt;
    const auto words = qdbus_cast<QList<uint>>(reply);
    const auto has = [&](StateBit bit) { return (words.value(bit / 32) >> bit % 32 & 1) != 0; };
    if (!has(checkable) && !hasTwoStates(role(element)))
        return std::nullopt;
    return has(checked) || has(pressed);
}

std::optional<QString> Accessibility::press(const AccessibleElement& element) const
{
    const QDBusMessage reply = call(element, "org.a11y.atspi.Action", "DoAction", {0});
    if (answer(reply, "b").toBool())
        return std::nullopt;
    return reply.errorName().isEmpty() ? QString("Failed") : reply.errorName().section('.', -1);
}

} // namespace vellmore::desktop
