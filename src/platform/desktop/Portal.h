// Requests to the desktop portal, which answers each one later, often after asking the user, with a
// signal on an object of its own. Main thread.
#pragma once

#include <QObject>
#include <QVariant>

#include <functional>

class QDBusMessage;

namespace vellmore {

// A method call on one of the portal's interfaces, such as "ScreenCast".
QDBusMessage portalCall(const QString& interface, const QString& method, const QVariantList& arguments);

// A name for a request or a session that no other of this process has.
QString newPortalToken();

// Listens to one signal of the portal for as long as it lives.
class PortalSignal : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const QDBusMessage&)>;

    PortalSignal(const QString& path, const QString& interface, const QString& name, Handler handler);

private Q_SLOTS:
    void receive(const QDBusMessage& message);

private:
    Handler m_handler;
};

struct PortalAnswer {
    enum class Outcome { granted, refused, failed, unavailable };

    Outcome outcome = Outcome::failed;
    QVariantMap results;
};

// Destroying a request before its answer withdraws it, which closes the dialog that it opened.
// The handler may destroy the request.
class PortalRequest {
public:
    using Handler = std::function<void(const PortalAnswer&)>;

    // `options` goes last, after `arguments`, as every portal method has it.
    PortalRequest(const QString& interface, const QString& method, QVariantList arguments, QVariantMap options, Handler handler);
    ~PortalRequest();

private:
    void answer(const PortalAnswer& answer);

    QString m_token;
    QString m_path;
    Handler m_handler;
    PortalSignal m_response;
};

// Closes a portal "Session" or "Request" object.
void closePortalObject(const QString& path, const QString& interface);

} // namespace vellmore
