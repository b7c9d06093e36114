// The user's Twitch account: device-code sign-in, stream key, title and category, and the connection that brings follows,
// subscriptions, cheers and raids. Main thread only. A task that a sign-out overtakes ends with `Cancelled`.
#pragma once

#include "accounts/Backoff.h"
#include "accounts/OAuthClient.h"
#include "model/ChatMessage.h"

namespace vellmore {

namespace net {
class WebSocket;
}

class TwitchAccount {
public:
    using State = SignInState;
    using User = AccountUser;
    struct Category {
        QString id;
        QString name;
        bool operator==(const Category&) const = default;
    };

    explicit TwitchAccount(Scheduler& scheduler = Scheduler::main(), PageOpener openPage = openInBrowser);
    ~TwitchAccount();

    // Also restores a saved sign-in.
    void configure(const QString& clientID);
    void signIn();
    void cancelSignIn();
    void signOut();
    std::optional<User> user() const;
    std::optional<QString> accessToken() const { return m_oauth.accessToken(); }
    // Asks for a new access token at once, as when the chat turned the current one down.
    void renewToken();

    // Fills `title` and `category` from the channel; a failure changes nothing.
    Task<> loadChannel();
    // Sends `title` and `category`; the outcome arrives in `channelMessage`.
    Task<> saveChannel();
    // The answer arrives in `categoryResults`, unless a newer search has begun.
    Task<> searchCategories(QString query);
    // Sends a title, and a category found by its name. Gives the outcome in a few words.
    Task<QString> update(QString newTitle, QString categoryName);

    Published<State> state;
    Published<QString> title;
    Published<std::optional<Category>> category;
    Published<std::vector<Category>> categoryResults;
    Published<std::optional<QString>> channelMessage;
    // The token is from before the alerts' permissions were asked for.
    Published<bool> alertsNeedReconnect = false;
    Published<std::optional<QString>> alertsStatus;
    // Why the stream key could not be read; the sign-in holds all the same.
    Published<std::optional<QString>> keyProblem;

    // Also after a sign-in restored at launch, which `newSignIn` tells apart from one that the user has just made.
    std::function<void(const QString& key, bool newSignIn)> onStreamKey;
    std::function<void(const User&)> onSignedIn;
    std::function<void(const TwitchAlert&)> onAlert;
    // After each renewal of the access token.
    std::function<void()> onTokenRenewed;
    // Twitch refused to renew the token of the signed-in account, which must be connected again.
    std::function<void()> onTokenRefused;

private:
    Task<Json> helix(const QString& path, std::stop_token stop, const QByteArray& method = "GET", const QByteArray& body = {});
    Task<> runSignIn(std::stop_token stop);
    Task<> restore(std::stop_token stop);
    void tokenRefused();
    Task<> finishSignIn(bool newSignIn, std::stop_token stop);
    Task<> fetchStreamKey(QString userID, bool newSignIn, std::stop_token stop);

    Task<std::vector<Category>> findCategories(QString name, int limit, std::stop_token stop);

    Task<> startAlerts();
    void stopAlerts();
    void connectEvents(const QUrl& address);
    void handleEvent(const QString& text, bool fromCurrentSocket);
    void eventSocketFailed();
    void welcomed(const Json& session);
    void noteLifetime(const net::HttpResponse& validation);
    Task<> subscribeAll(QString session, std::stop_token stop);

    static const QStringList alertScopes;

    Scheduler& m_scheduler;
    PageOpener m_openPage;
    OAuthClient m_oauth;
    std::unique_ptr<net::WebSocket> m_eventSocket;
    // When Twitch moves the session, the socket that it leaves still delivers until the new one is welcomed.
    std::unique_ptr<net::WebSocket> m_leavingSocket;
    int m_socketNumber = 0;
    Timer m_alertsRetry;
    Backoff m_alertsBackoff;
    TaskScope m_pollTask;
    TaskScope m_restoreTask;
    TaskScope m_searchTask;
    TaskScope m_alertsTask;
};

} // namespace vellmore
