#include "accounts/YouTubeAccount.h"

#include "base/AppInfo.h"
#include "base/Json.h"
#include "base/Text.h"

namespace vellmore {

YouTubeAccount::YouTubeAccount(Scheduler& scheduler, PageOpener openPage)
    : m_scheduler(scheduler)
    , m_openPage(std::move(openPage))
    , m_oauth({.name = "youtube", .tokenPath = "/token", .hasClientSecret = true, .reasonKey = "error_description"}, scheduler)
{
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
    bool hasToken = m_oauth.accessToken().has_value();
    if (!hasToken)
        hasToken = co_await m_oauth.refresh();
    throwIfStopped(stop);
    if (!hasToken)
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

Task<> YouTubeAccount::restore(std::stop_token stop)
{
    try {
        co_await finishSignIn(stop);
    } catch (const TwitchError&) {
        // The sign-in button tries the old tokens too; their refusal must not hide the new code.
        if (state().phase != State::Phase::waiting)
            state = State{};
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
