// One display or window shared through the desktop portal, the only way to a picture of the screen
// on Wayland. The session lasts as long as the object. Main thread.
#pragma once

#include "platform/desktop/Portal.h"

#include <QDBusUnixFileDescriptor>

#include <memory>

namespace vellmore {

// Whether the desktop is a Wayland one, where an X server would only show part of it.
bool isWaylandSession();

class ScreenCastSession {
public:
    enum class Kind { display, window };
    enum class Ending { refused, failed, unavailable, closed };

    struct Cast {
        QDBusUnixFileDescriptor pipeWireSocket;
        std::uint32_t node = 0;
        QString restoreToken; // Brings the same choice back without asking; good for one use.
    };

    // Neither handler may destroy the session.
    ScreenCastSession(
        Kind kind, QString restoreToken, std::function<void(const Cast&)> onStarted, std::function<void(Ending)> onEnded);
    ~ScreenCastSession();

    // Once started: calls `onStarted` again with a new socket, without asking the user.
    void reopen();

private:
    using Step = void (ScreenCastSession::*)(const QVariantMap& results);

    void request(const QString& method, const QVariantList& arguments, const QVariantMap& options, Step next);
    void call(const QDBusMessage& message, std::function<void(const QVariant&)> next);
    void readCapabilities(const QVariantMap& created);
    void selectSources(const QVariantMap& capabilities);
    void start(const QVariantMap&);
    void openPipeWire(const QVariantMap& started);
    QVariant sessionArgument() const;

    Kind m_kind;
    QString m_restoreToken;
    std::function<void(const Cast&)> m_onStarted;
    std::function<void(Ending)> m_onEnded;
    QString m_path;
    std::uint32_t m_node = 0;
    std::unique_ptr<PortalRequest> m_request;
    std::unique_ptr<PortalSignal> m_closed;
    QObject m_pendingCalls;
};

} // namespace vellmore
