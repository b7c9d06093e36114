// The part of a sign-in that is the same on Twitch, YouTube and Kick: tokens in the vault, their renewal, the device-code
// grant, and requests that carry the access token. Main thread only.
//
// Every request belongs to the current session. Signing out, or in again, ends that session and throws `Cancelled` out of
// its requests, so that a late answer cannot bring old tokens back. A caller's own token never aborts a request, it only
// discards the answer: a refresh token works once, and the answer that replaces it must not be lost.
#pragma once

#include "accounts/Backoff.h"
#include "accounts/SignIn.h"
#include "base/Clock.h"
#include "base/Files.h"
#include "base/JsonFwd.h"
#include "base/Published.h"
#include "platform/net/Async.h"
#include "platform/net/Http.h"

namespace vellmore {

class OAuthClient {
public:
    struct Provider {
        // Names the secrets in the vault ("kick.access") and the addresses in application.json ("kick.api").
        QString name;
        QString tokenPath;
        bool hasClientSecret = false;
        // The member in which the identity service explains a refusal.
        std::string reasonKey;
    };

    struct DeviceGrant {
        QString path;
        net::Fields codeForm;
        net::Fields tokenForm;
        std::string pageKey;
        QString unexpectedAnswer;
        std::function<void(const QString& code, const QUrl& page)> onCode;
    };

    struct ApiRequest {
        QByteArray method = "GET";
        // Behind the provider's API base, with its query already encoded.
        QString path;
        QByteArray json;
        net::Fields headers;
        // Told when the access token is refused and cannot be renewed.
        std::function<void()> onExpired;
    };

    enum class Renewal { renewed, refused, unreachable };

    OAuthClient(Provider provider, Scheduler& scheduler);

    const QString& clientID() const { return m_clientID; }
    void setClientID(const QString& clientID);
    // A binding that reads the secret follows `setClientSecret`.
    std::optional<QString> clientSecret() const;
    Failure setClientSecret(const QString& secret);
    std::optional<QString> accessToken() const;
    std::optional<QString> refreshToken() const;
    // Gives the account's next state: signed out, or a failure when the tokens could not be removed.
    SignInState signOut();

    QString identityAddress(const QString& path) const;

    // Shows a code and polls until the user has confirmed it. False when the code expires first; throws when refused.
    Task<bool> authorizeDevice(DeviceGrant grant, std::stop_token stop);
    // Trades a grant for tokens; throws when refused.
    Task<> redeem(net::Fields grant, QString unexpectedAnswer, std::stop_token stop);
    // Callers that ask at the same time share one renewal.
    Task<bool> refresh();
    Task<Renewal> renew();
    // The access token lasts at most that long from now; it is renewed a little before. Each new token says so by itself.
    void noteLifetime(double seconds);
    // The answer's object, after at most one renewal of the token. Throws for any status outside 2xx.
    Task<Json> request(ApiRequest request, std::stop_token stop);

    // After each renewal, and when the identity service refuses one, which leaves the account signed out in effect.
    std::function<void()> onRenewed;
    std::function<void()> onRefused;

private:
    Task<> renewAhead(std::stop_token stop);
    Task<net::HttpResponse> send(net::HttpRequest request, std::stop_token stop);
    Task<Json> post(QString path, net::Fields form, std::stop_token stop);
    net::HttpRequest formRequest(const QString& path, const net::Fields& form) const;
    net::Fields tokenForm(net::Fields grant) const;
    Task<Json> requestTokens(net::Fields grant, std::stop_token stop);
    Task<Renewal> renewTokens();
    Renewal renewed(const Renewal outcome);
    net::HttpRequest authorized(const ApiRequest& request) const;
    bool beginSession(const Json& answer);
    bool storeTokens(const Json& answer);
    QString reasonIn(const Json& answer, const QString& fallback) const;

    const Provider m_provider;
    Scheduler& m_scheduler;
    QString m_clientID;
    Published<int> m_secretRevision = 0;
    std::shared_ptr<Task<Renewal>> m_renewal;
    Timer m_renewalTimer;
    double m_renewalDue = 0;
    Backoff m_renewalBackoff;
    TaskScope m_session;
};

} // namespace vellmore
