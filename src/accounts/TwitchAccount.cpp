#include "accounts/TwitchAccount.h"

#include "accounts/Keychain.h"
#include "base/AppInfo.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"
#include "platform/net/Fetch.h"
#include "platform/net/WebSocket.h"

namespace vellmore {
namespace {

const QStringList channelScopes{"channel:read:stream_key", "channel:manage:broadcast", "chat:read", "chat:edit"};

// Problem reports collect this file: it must hold no login, token or key.
void trace(const QString& line)
{
    appendLog("twitch-debug.log", line);
}

const char* spelled(bool value)
{
    return value ? "true" : "false";
}

QString keysOf(const Json& object)
{
    QStringList keys;
    for (const auto& item : object.items())
        keys << '"' + QString::fromStdString(item.key()) + '"';
    return '[' + keys.join(", ") + ']';
}

QString signInFailure(const TwitchError& error)
{
    if (error.message.contains("invalid client")) {
        return L(
            "Client ID invalide : vérifie que tu as copié l'« ID client » de ton appli sur %@, et que son type est « Public ».",
            QUrl(AppInfo::value("twitch.console")).host());
    }
    return L("Connexion Twitch impossible : %@", error.message);
}

QString restoreFailure(const TwitchError& error)
{
    if (error.status == 401)
        return L("Twitch a refusé la connexion enregistrée : reconnecte ton compte.");
    return L("Connexion Twitch impossible : %@", error.message);
}

} // namespace

const QStringList TwitchAccount::alertScopes{"moderator:read:followers", "channel:read:subscriptions", "bits:read"};

TwitchAccount::TwitchAccount(Scheduler& scheduler, PageOpener openPage)
    : m_scheduler(scheduler)
    , m_openPage(std::move(openPage))
    , m_oauth({.name = "twitch", .tokenPath = "/oauth2/token", .reasonKey = "message"}, scheduler)
{
    m_oauth.onRenewed = [this] {
        if (onTokenRenewed)
            onTokenRenewed();
    };
    m_oauth.onRefused = [this] { tokenRefused(); };
}

TwitchAccount::~TwitchAccount() = default;

std::optional<TwitchAccount::User> TwitchAccount::user() const
{
    return state().phase == State::Phase::signedIn ? std::optional(state().user) : std::nullopt;
}

void TwitchAccount::configure(const QString& clientID)
{
    m_oauth.setClientID(clientID);
    const bool signedIn = user().has_value();
    const bool hasToken = accessToken().has_value();
    trace(formatText("configure: clientID %d car., connecté %@, jeton %@", graphemeCount(m_oauth.clientID()), spelled(signedIn),
        spelled(hasToken)));
    if (!signedIn && hasToken && !m_oauth.clientID().isEmpty())
        restore(m_restoreTask.restart());
}

void TwitchAccount::signIn()
{
    if (m_oauth.clientID().isEmpty())
        return void(state = State::failed(L("Ajoute d'abord ton Client ID Twitch (voir les étapes ci-dessous).")));
    m_restoreTask.cancel();
    runSignIn(m_pollTask.restart());
}

void TwitchAccount::renewToken()
{
    if (user())
        m_oauth.renew();
}

void TwitchAccount::tokenRefused()
{
    if (!user())
        return;
    trace("renouvellement du jeton refusé");
    stopAlerts();
    state = State::failed(L("Twitch a refusé de renouveler ta connexion : reconnecte ton compte."));
    if (onTokenRefused)
        onTokenRefused();
}

void TwitchAccount::cancelSignIn()
{
    m_pollTask.cancel();
    state = State{};
}

void TwitchAccount::signOut()
{
    m_restoreTask.cancel();
    stopAlerts();
    m_pollTask.cancel();
    state = m_oauth.signOut();
}

Task<Json> TwitchAccount::helix(const QString& path, std::stop_token stop, const QByteArray& method, const QByteArray& body)
{
    if (!accessToken())
        throw TwitchError{L("non connecté")};
    return m_oauth.request({.method = method, .path = path, .json = body, .headers = {{"Client-Id", m_oauth.clientID()}}}, stop);
}

Task<> TwitchAccount::runSignIn(std::stop_token stop)
{
    const net::Fields scopes{{"scopes", (channelScopes + alertScopes).join(' ')}};
    const OAuthClient::DeviceGrant grant{.path = "/oauth2/device",
        .codeForm = scopes,
        .tokenForm = scopes,
        .pageKey = "verification_uri",
        .unexpectedAnswer = L("réponse inattendue de Twitch"),
        .onCode = [this](const QString& code, const QUrl& page) {
            state = State::waiting(code, page);
            m_openPage(page);
        }};
    try {
        const bool confirmed = co_await m_oauth.authorizeDevice(grant, stop);
        if (confirmed)
            co_await finishSignIn(true, stop);
        else
            state = State::failed(L("Le code a expiré, recommence."));
    } catch (const TwitchError& error) {
        state = State::failed(signInFailure(error));
    }
}

// Until it works, or Twitch refuses: a network that is not up yet, or a service that is down, only delays it.
Task<> TwitchAccount::restore(std::stop_token stop)
{
    Backoff backoff;
    while (true) {
        std::optional<TwitchError> failure;
        try {
            co_await finishSignIn(false, stop);
        } catch (const TwitchError& error) {
            failure = error;
        }
        if (!failure)
            co_return;
        trace("restore échoue: " + failure->message);
        if (!failure->transient) {
            state = State::failed(restoreFailure(*failure));
            co_return;
        }
        state = State::failed(L("Twitch injoignable (%@), nouvel essai…", failure->message));
        co_await waitBeforeRetrying(m_scheduler, backoff, *failure, stop);
    }
}

Task<> TwitchAccount::finishSignIn(bool newSignIn, std::stop_token stop)
{
    trace("finishSignIn: début");
    const Json answer = co_await helix("users", stop);
    const Json& profile = element(member(answer, "data"), 0);
    const auto id = asString(member(profile, "id"));
    const auto login = asString(member(profile, "login"));
    if (!id || !login)
        throw TwitchError{L("profil Twitch introuvable")};
    const User found{*id, *login, asString(member(profile, "display_name")).value_or(*login)};
    state = State::signedIn(found);
    trace(formatText("utilisateur ok, callbacks: %@ %@", spelled(bool(onSignedIn)), spelled(bool(onStreamKey))));
    if (onSignedIn)
        onSignedIn(found);

    co_await fetchStreamKey(found.id, newSignIn, stop);
    co_await loadChannel();
    throwIfStopped(stop);
    co_await startAlerts();
}

Task<> TwitchAccount::fetchStreamKey(QString userID, bool newSignIn, std::stop_token stop)
{
    Json answer;
    try {
        answer = co_await helix("streams/key?broadcaster_id=" + net::percentEncoded(userID), stop);
    } catch (const TwitchError& error) {
        trace("erreur clé: " + error.message);
        keyProblem = L("Clé de stream non récupérée : %@", error.message);
        co_return;
    }
    keyProblem = std::nullopt;
    const auto key = asString(member(element(member(answer, "data"), 0), "stream_key"));
    if (!key) {
        trace("pas de clé dans la réponse: " + keysOf(answer));
        co_return;
    }
    trace(formatText("clé reçue (%d caractères)", graphemeCount(*key)));
    if (onStreamKey)
        onStreamKey(*key, newSignIn);
    trace(formatText("clé enregistrée: %@", spelled(!Keychain::streamKey(Platform::twitch).isEmpty())));
}

} // namespace vellmore
