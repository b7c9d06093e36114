#include "accounts/YouTubeAccount.h"

#include "base/AppInfo.h"
#include "base/Json.h"
#include "base/Text.h"
#include "platform/net/Fetch.h"

namespace vellmore {

YouTubeAccount::YouTubeAccount(Scheduler& scheduler, PageOpener openPage)
    : m_scheduler(scheduler)
    , m_openPage(std::move(openPage))
    , m_oauth({.name = "youtube", .tokenPath = "/token", .hasClientSecret = true, .reasonKey = "error_description"}, scheduler)
{
    m_oauth.onRefused = [this] {
        if (isSignedIn())
            state = State::failed(L("Google a refusé de renouveler ta connexion : reconnecte ton compte."));
    };
}

void YouTubeAccount::configure(const QString& clientID)
{
    m_oauth.setClientID(clientID);
    if (!isSignedIn() && !m_oauth.clientID().isEmpty() && m_oauth.refreshToken())
        restore(m_restoreTask.restart());
}

void YouTubeAccount::signIn()
{
    if (m_oauth.clientID().isEmpty() || !clientSecret())
        state = State::failed(L("Ajoute d'abord l'ID client et le code secret de ton appli Google (étapes ci-dessous)."));
    else
        startSignIn();
}

void YouTubeAccount::startSignIn()
{
    m_restoreTask.cancel();
    runSignIn(m_pollTask.restart());
}

void YouTubeAccount::cancelSignIn()
{
    m_pollTask.cancel();
    state = State{};
}

void YouTubeAccount::signOut()
{
    m_restoreTask.cancel();
    m_pollTask.cancel();
    m_updateTask.cancel();
    state = m_oauth.signOut();
}

Task<Json> YouTubeAccount::api(QString path, std::stop_token stop, QByteArray method, QByteArray body)
{
    auto renewal = OAuthClient::Renewal::renewed;
    if (!m_oauth.accessToken())
        renewal = co_await m_oauth.renew();
    throwIfStopped(stop);
    if (renewal == OAuthClient::Renewal::unreachable)
        throw TwitchError{L("la connexion réseau a été perdue"), 0, true};
    if (renewal == OAuthClient::Renewal::refused)
        throw TwitchError{L("YouTube non connecté")};
    const OAuthClient::ApiRequest request{.method = method, .path = path, .json = body};
    Json answer = co_await m_oauth.request(request, stop);
    co_return answer;
}

Task<> YouTubeAccount::runSignIn(std::stop_token stop)
{
    const OAuthClient::DeviceGrant grant{.path = "/device/code",
        .codeForm = {{"scope", AppInfo::value("youtube.scope")}},
        .pageKey = "verification_url",
        .unexpectedAnswer = L("réponse inattendue de Google"),
        .onCode = [this](const QString& code, const QUrl& page) {
            state = State::waiting(code, page);
            m_openPage(page);
        }};
    try {
        const bool confirmed = co_await m_oauth.authorizeDevice(grant, stop);
        if (confirmed)
            co_await finishSignIn(stop);
        else
            state = State::failed(L("Le code a expiré, recommence."));
    } catch (const TwitchError& error) {
        state = State::failed(L("Connexion YouTube impossible : %@", error.message));
    }
}

// Until it works, or Google refuses: a network that is not up yet, or a service that is down, only delays it.
Task<> YouTubeAccount::restore(std::stop_token stop)
{
    Backoff backoff;
    while (true) {
        std::optional<TwitchError> failure;
        try {
            co_await finishSignIn(stop);
        } catch (const TwitchError& error) {
            failure = error;
        }
        if (!failure)
            co_return;
        if (!failure->transient) {
            state = State::failed(L("Google a refusé la connexion enregistrée : reconnecte ton compte."));
            co_return;
        }
        state = State::failed(L("YouTube injoignable (%@), nouvel essai…", failure->message));
        co_await waitBeforeRetrying(m_scheduler, backoff, *failure, stop);
    }
}

Task<> YouTubeAccount::finishSignIn(std::stop_token stop)
{
    const Json answer = co_await api("channels?part=snippet&mine=true", stop);
    const Json& snippet = member(element(member(answer, "items"), 0), "snippet");
    state = State::signedIn({.displayName = asString(member(snippet, "title")).value_or("YouTube")});
    co_await fetchStreamKey(stop);
}

} // namespace vellmore
