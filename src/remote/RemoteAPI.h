// Drives the studio over HTTP: from a program on this machine, such as a button deck's, and from a
// phone on the local network. A request names the secret token, then a route. Main thread.
#pragma once

#include "base/Published.h"
#include "model/StudioAction.h"
#include "remote/RequestListener.h"

#include <QStringList>

#include <vector>

namespace vellmore {

/// What the phone page shows of the studio.
struct RemoteStatus {
    QStringList scenes; ///< Of the tab that holds the live scene.
    int active = -1;
    bool live = false;
    bool recording = false;
    bool liveMuted = false;
    bool discordMuted = false;
    bool micMuted = false;
    int homeScore = 0;
    int awayScore = 0;
};

class RemoteAPI {
public:
    static constexpr quint16 port = remoteClients::port;
    static constexpr quint16 phonePort = 47801;

    struct Studio {
        std::function<RemoteStatus()> state;
        std::function<void(StudioAction)> perform;
        std::function<Failure()> toggleLive;
        /// A listener could not be opened; told once, although every update tries again.
        std::function<void(const QString& message)> onFailure;
    };

    struct Configuration {
        QString token;
        bool local = false;
        bool phone = false;
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain";
        QByteArray location; ///< Where a redirection sends the client.
    };

    explicit RemoteAPI(Studio studio, Scheduler& scheduler = Scheduler::main());

    /// Takes the token, and opens or closes each listener. One that is open stays as it is.
    void update(const Configuration& configuration);

    /// Views that read these two follow the token.
    QString baseURL() const;
    /// None while this machine has no address on a local network.
    std::optional<QString> phoneURL() const;

    /// Why a listener that should be open is not.
    Published<Failure> localProblem;
    Published<Failure> phoneProblem;

    static QString newToken();

    Response handleRequest(const QString& path, bool phone);

private:
    void switchListener(RequestListener& listener, bool on, quint16 listenerPort, Published<Failure>& problem);
    QByteArray respond(const QByteArray& request, bool phone);
    void countFailure();
    Response route(const QString& route, bool phone) const;

    Studio m_studio;
    Scheduler& m_scheduler;
    Published<QString> m_token;
    std::vector<double> m_failures;
    double m_lockedUntil = 0;
    RequestListener m_listener;
    RequestListener m_phoneListener;
};

} // namespace vellmore
