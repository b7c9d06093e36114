// Finds the chat of the current YouTube live and polls it, as the signed-in account or with an API key. Main thread only.
#pragma once

#include "accounts/ChatSource.h"
#include "base/Clock.h"
#include "base/JsonFwd.h"
#include "platform/net/Async.h"

namespace vellmore {

class YouTubeAccount;

class YouTubeChat {
public:
    struct Access {
        // When set, the rest is not used. It must outlive the reading.
        YouTubeAccount* account = nullptr;
        QString apiKey;
        QString videoID;
        QString channelID; // to search for the live, when no video is given
    };

    YouTubeChat(Scheduler& scheduler, ChatCallbacks callbacks);

    void start(const Access& access);
    void stop();

private:
    Task<> run(Access access, std::stop_token stop);
    Task<> poll(Access access, QString chatID, std::stop_token stop);
    void deliver(const Json& items, bool alertsFirst);
    void giveUpSearch();

    Scheduler& m_scheduler;
    const ChatCallbacks m_callbacks;
    bool m_searching = false;
    TaskScope m_task;
};

} // namespace vellmore
