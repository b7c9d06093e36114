// The running applications, remembered, because labels and menus ask far more often than the list changes.
#pragma once

#include "base/Clock.h"
#include "base/MainThread.h"
#include "base/SerialQueue.h"
#include "platform/desktop/Applications.h"

namespace vellmore::AppNames {

using App = RunningApp;

// Without this application, sorted by name; at most a few seconds old. A binding follows it while a Watch lives.
// Any thread, like the two below.
std::vector<App> running();
bool isRunning(const QString& id);
// Whether or not the application runs.
QString name(const QString& id);

// Linux announces no launches, so this looks again every two seconds, away from the main thread. Main thread.
class Watch {
public:
    Watch(Scheduler& scheduler, std::function<void()> onChange);

private:
    void look();

    std::function<void()> m_onChange;
    std::vector<App> m_announced;
    Timer m_timer;
    Lifetime m_lifetime;
    SerialQueue m_queue{"korvi.apps"};
};

} // namespace vellmore::AppNames
