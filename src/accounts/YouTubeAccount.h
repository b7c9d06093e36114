// The user's YouTube account: device-code sign-in with Google, stream key, and the title, category and chat of the current
// live. Main thread only. A task that a sign-out overtakes ends with `Cancelled`.
#pragma once

#include "accounts/Backoff.h"
#include "accounts/OAuthClient.h"

namespace vellmore {

class YouTubeAccount {
public:
    using State = SignInState;
    struct Broadcast {
        QString id;
        std::optional<QString> chatID;
    };

    explicit YouTubeAccount(Scheduler& scheduler = Scheduler::main(), PageOpener openPage = openInBrowser);

    // Also restores a saved sign-in.
    void configure(const QString& clientID);
    std::optional<QString> clientSecret() const { return m_oauth.clientSecret(); }
    Failure setClientSecret(const QString& secret) { return m_oauth.setClientSecret(secret); }
    void signIn();
    void cancelSignIn();
    void signOut();
    bool isSignedIn() const { return state().phase == State::Phase::signedIn; }

    // The active broadcast, or else the next one.
    Task<std::optional<Broadcast>> currentBroadcast();
    // Waits for the live to appear, for a little over two minutes, and gives the outcome in a few words. A newer call
    // cancels an older one.
    Task<QString> update(QString title, QString category);
    Task<Failure> sendChat(QString text);
    // Null when the request fails.
    Task<Json> chatPage(QString chatID, std::optional<QString> pageToken);

    // Empty for an empty name, which leaves the video's category alone.
    static QString categoryID(const QString& name);

    Published<State> state;
    std::function<void(const QString& key, const QString& server)> onStreamKey;

private:
    Task<Json> api(QString path, std::stop_token stop, QByteArray method = "GET", QByteArray body = {});
    void startSignIn();
    Task<> runSignIn(std::stop_token stop);
    Task<> restore(std::stop_token stop);
    Task<> finishSignIn(std::stop_token stop);
    Task<> fetchStreamKey(std::stop_token stop);
    Task<std::optional<Broadcast>> awaitBroadcast(std::stop_token stop);

    Scheduler& m_scheduler;
    PageOpener m_openPage;
    OAuthClient m_oauth;
    TaskScope m_pollTask;
    TaskScope m_restoreTask;
    TaskScope m_updateTask;
};

} // namespace vellmore
