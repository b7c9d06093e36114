// The user's Kick account: sign-in through the browser (authorisation code with PKCE), title and category, chat replies.
// Main thread only. A task that a sign-out overtakes ends with `Cancelled`.
#pragma once

#include "accounts/OAuthClient.h"

namespace vellmore {

namespace net {
class RedirectListener;
}

class KickAccount {
public:
    using State = SignInState;
    struct Category {
        qint64 id = 0;
        QString name;
        bool operator==(const Category&) const = default;
    };

    // The user enters this address in their own Kick application, so it cannot move.
    static constexpr quint16 port = 5178;
    static constexpr const char* redirectURI = "http://localhost:5178/callback";

    explicit KickAccount(Scheduler& scheduler = Scheduler::main(), PageOpener openPage = openInBrowser);
    ~KickAccount();

    void configure(const QString& clientID);
    std::optional<QString> clientSecret() const { return m_oauth.clientSecret(); }
    Failure setClientSecret(const QString& secret) { return m_oauth.setClientSecret(secret); }
    void signIn();
    // Also gives up a sign-in that is waiting.
    void signOut();
    bool isSignedIn() const { return state().phase == State::Phase::signedIn; }

    Task<std::optional<Category>> findCategory(QString name);
    // Sends a title, and a category found by its name. Gives the outcome in a few words.
    Task<QString> update(QString title, QString category);
    Task<Failure> sendChat(QString text);

    Published<State> state;
    // Known from the first chat reply on.
    Published<std::optional<QString>> userName;

private:
    QString handleRedirect(const QString& target);
    void listenerFailed();
    Task<> exchange(QString code, std::stop_token stop);
    void forgetUser();

    Task<Json> api(const QString& path, const QByteArray& method = "GET", const QByteArray& body = {});
    Task<std::vector<Category>> searchCategories(QString path);
    Task<> loadUser();

    PageOpener m_openPage;
    OAuthClient m_oauth;
    std::optional<qint64> m_userID;
    std::unique_ptr<net::RedirectListener> m_listener;
    QString m_verifier;
    QString m_expectedState;
    TaskScope m_exchangeTask;
};

} // namespace vellmore
