#include "platform/desktop/ScreenCastSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace vellmore {
namespace {

constexpr uint monitorType = 1;
constexpr uint windowType = 2;
constexpr uint pointerDrawnIn = 2;
constexpr uint persistUntilRevoked = 2;

std::optional<std::uint32_t> firstNode(const QVariant& streams)
{
    if (!streams.canConvert<QDBusArgument>())
        return {};
    const auto list = streams.value<QDBusArgument>();
    // Each begin is ended, or the reader that it makes would never be freed.
    std::optional<std::uint32_t> node;
    list.beginArray();
    if (!list.atEnd()) {
        uint first = 0;
        list.beginStructure();
        list >> first;
        list.endStructure();
        node = first;
    }
    list.endArray();
    return node;
}

ScreenCastSession::Ending endingOf(PortalAnswer::Outcome outcome)
{
    using enum ScreenCastSession::Ending;
    if (outcome == PortalAnswer::Outcome::refused)
        return refused;
    return outcome == PortalAnswer::Outcome::unavailable ? unavailable : failed;
}

} // namespace

bool isWaylandSession()
{
    const QByteArray type = qgetenv("XDG_SESSION_TYPE");
    return type == "wayland" || (type != "x11" && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

ScreenCastSession::ScreenCastSession(
    Kind kind, QString restoreToken, std::function<void(const Cast&)> onStarted, std::function<void(Ending)> onEnded)
    : m_kind(kind)
    , m_restoreToken(std::move(restoreToken))
    , m_onStarted(std::move(onStarted))
    , m_onEnded(std::move(onEnded))
{
    request("CreateSession", {}, {{"session_handle_token", newPortalToken()}}, &ScreenCastSession::readCapabilities);
}

ScreenCastSession::~ScreenCastSession()
{
    m_request.reset();
    if (!m_path.isEmpty())
        closePortalObject(m_path, "Session");
}

void ScreenCastSession::request(const QString& method, const QVariantList& arguments, const QVariantMap& options, Step next)
{
    m_request =
        std::make_unique<PortalRequest>("ScreenCast", method, arguments, options, [this, next](const PortalAnswer& answer) {
            if (answer.outcome == PortalAnswer::Outcome::granted)
                (this->*next)(answer.results);
            else
                m_onEnded(endingOf(answer.outcome));
        });
}

void ScreenCastSession::call(const QDBusMessage& message, std::function<void(const QVariant&)> next)
{
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), &m_pendingCalls);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, watcher, next = std::move(next)] {
        watcher->deleteLater();
        if (watcher->isError())
            m_onEnded(Ending::failed);
        else
            next(watcher->reply().arguments().value(0));
    });
}

void ScreenCastSession::readCapabilities(const QVariantMap& created)
{
    m_path = created.value("session_handle").toString();
    m_closed = std::make_unique<PortalSignal>(
        m_path, "Session", "Closed", [this](const QDBusMessage&) { m_onEnded(m_node == 0 ? Ending::refused : Ending::closed); });
    const QDBusMessage portal = portalCall("ScreenCast", {}, {});
    QDBusMessage getAll =
        QDBusMessage::createMethodCall(portal.service(), portal.path(), "org.freedesktop.DBus.Properties", "GetAll");
    call(getAll << portal.interface(), [this](const QVariant& all) { selectSources(qdbus_cast<QVariantMap>(all)); });
}

void ScreenCastSession::selectSources(const QVariantMap& capabilities)
{
    const uint type = m_kind == Kind::window ? windowType : monitorType;
    // Sharing a whole display in place of the window asked for could put anything on the air.
    if (!(capabilities.value("AvailableSourceTypes").toUInt() & type))
        return m_onEnded(Ending::unavailable);

    QVariantMap options = {{"types", type}, {"multiple", false}, {"persist_mode", persistUntilRevoked}};
    if (capabilities.value("AvailableCursorModes").toUInt() & pointerDrawnIn)
        options.insert("cursor_mode", pointerDrawnIn);
    if (!m_restoreToken.isEmpty())
        options.insert("restore_token", m_restoreToken);
    request("SelectSources", {sessionArgument()}, options, &ScreenCastSession::start);
}

void ScreenCastSession::start(const QVariantMap&)
{
    request("Start", {sessionArgument(), QString()}, {}, &ScreenCastSession::openPipeWire);
}

void ScreenCastSession::openPipeWire(const QVariantMap& started)
{
    const auto node = firstNode(started.value("streams"));
    if (!node)
        return m_onEnded(Ending::failed);
    m_node = *node;
    m_restoreToken = started.value("restore_token").toString();
    reopen();
}

void ScreenCastSession::reopen()
{
    call(portalCall("ScreenCast", "OpenPipeWireRemote", {sessionArgument(), QVariantMap()}), [this](const QVariant& socket) {
        m_onStarted({socket.value<QDBusUnixFileDescriptor>(), m_node, m_restoreToken});
    });
}

QVariant ScreenCastSession::sessionArgument() const
{
    return QVariant::fromValue(QDBusObjectPath(m_path));
}

} // namespace vellmore
