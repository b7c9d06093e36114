// Reads a Kick channel's chat without an account, by opening its public pop-out page out of sight and listening in on the
// page's own sockets. Main thread only.
#pragma once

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
    void openPage();
    void receive(const QString& body);

    Scheduler& m_scheduler;
    const ChatCallbacks m_callbacks;
    QString m_slug;
    std::unique_ptr<WebPage> m_page;
    double m_lastActivity = 0;
    Timer m_pendingStart;
    Timer m_watchdog;
};

} // namespace vellmore
