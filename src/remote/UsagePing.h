// Tells the maker, once a day and with the user's permission, that an installation is in use: a random
// identifier and the version, nothing else. Off while application.json names no service. Main thread.
#pragma once

#include "base/Clock.h"
#include "platform/net/Http.h"

namespace vellmore {

class UsagePing {
public:
    struct Studio {
        std::function<bool()> isAllowed;
        /// Live or recording.
        std::function<bool()> isBusy;
    };

    explicit UsagePing(Studio studio, Scheduler& scheduler = Scheduler::main());

    /// Whether application.json names the service; without it there is nothing to allow.
    static bool isAvailable();

    /// Tries shortly after launch, then every few hours while the studio is not busy.
    void start();
    void sendIfDue();

private:
    Studio m_studio;
    Scheduler& m_scheduler;
    Timer m_first;
    Timer m_later;
    net::HttpCall m_call;
};

} // namespace vellmore
