// Reads a Kick channel's chat without an account, by opening its public pop-out page out of sight and listening in on the
// page's own sockets. The page's code keeps its socket alive and reconnects it; when it stops doing so, or the page does
// not load, the page is opened again after longer and longer waits. Main thread only.
#pragma once

#include "accounts/Backoff.h"
#include "accounts/ChatSource.h"
#include "base/Clock.h"

namespace vellmore {

class WebPage;

class KickWebChat {
public:
    KickWebChat(Scheduler& scheduler, ChatCallbacks callbacks);
    ~KickWebChat();

    // The page opens at the next turn of the main loop, so that at launch the browser engine does not hold up the window.
    void start(const QString& slug);
    void stop();

private:
    void openPage(const QString& notice);
    void receive(const QString& body);
    void watchSilence();
    void reopenLater(const QString& notice);

    Scheduler& m_scheduler;
    const ChatCallbacks m_callbacks;
    QString m_slug;
    std::unique_ptr<WebPage> m_page;
    Backoff m_backoff;
    double m_lastActivity = 0;
    double m_activityTimeout = 0;
    Timer m_pendingOpen;
    Timer m_silence;
    Timer m_closed;
};

} // namespace vellmore
