// Looks for a newer release, daily and on demand. With the user's consent it downloads the package,
// checks it against the signed feed, and hands it to the system's installer. Main thread.
#pragma once

#include "base/Clock.h"
#include "base/Files.h"
#include "base/MainThread.h"
#include "platform/net/Http.h"
#include "remote/UpdateFeed.h"

namespace vellmore {

class UpdateChecker {
public:
    enum class Check { background, onDemand };

    struct Studio {
        /// The feed chosen in the settings; empty for that of application.json.
        std::function<QString()> feedURL;
        std::function<bool()> isLive;
        /// Asks the user; `install` is called if they agree.
        std::function<void(const QString& question, Check check, std::function<void()> install)> offer;
        /// How something that the user asked for went.
        std::function<void(const QString& message)> tell;
        /// A passing word on the download.
        std::function<void(const QString& message)> onStatus;
    };

    explicit UpdateChecker(Studio studio, Scheduler& scheduler = Scheduler::main());

    /// Whether application.json names a feed and a key. Without them nothing here does anything.
    static bool isAvailable();

    void start();
    void checkNow();

    /// Why a check may not run now.
    Failure mayPerform(Check check) const;

private:
    void checkIfDue();
    void check(Check check);
    void feedArrived(Check check, const net::HttpResponse& response);
    void download(const Release& release);

    Studio m_studio;
    Scheduler& m_scheduler;
    Timer m_firstLook;
    Timer m_laterLooks;
    bool m_isChecking = false;
    bool m_isDownloading = false;
    net::HttpCall m_feedCall;
    net::HttpCall m_packageCall;
    Lifetime m_lifetime;
};

} // namespace vellmore
