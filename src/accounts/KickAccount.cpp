#include "accounts/KickAccount.h"

#include "base/Text.h"
#include "platform/net/RedirectListener.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace vellmore {
namespace {

constexpr const char* scopes = "user:read channel:read channel:write chat:write";
constexpr int verifierLength = 64;
constexpr int stateLength = 24;

QString randomString(int length)
{
    constexpr std::string_view unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    std::uniform_int_distribution<std::size_t> pick(0, unreserved.size() - 1);
    QString text;
    while (text.size() < length)
        text += unreserved[pick(*QRandomGenerator::system())];
    return text;
}

QString codeChallenge(const QString& verifier)
{
    return QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString answerPage(bool accepted)
{
    const auto block = [](const char* tag, const QString& text) {
        return formatText("<%@ style='font-family:system-ui,sans-serif'>%@</%@>", tag, text, tag);
    };
    return "<!doctype html><meta charset=utf-8>"
        + (accepted ? block("h2", L("Kick est connecté à Vellmore Live ✓")) + block("p", L("Tu peux fermer cet onglet."))
                    : block("h2", L("Connexion Kick annulée.")));
}

} // namespace

KickAccount::KickAccount(Scheduler& scheduler, PageOpener openPage)
    : m_openPage(std::move(openPage))
    , m_oauth({.name = "kick", .tokenPath = "/oauth/token", .hasClientSecret = true, .reasonKey = "error_description"}, scheduler)
{
    m_oauth.onRefused = [this] {
        if (isSignedIn())
            state = State::failed(L("La connexion Kick a expiré : reconnecte-toi."));
    };
}

KickAccount::~KickAccount() = default;

void KickAccount::configure(const QString& clientID)
{
    m_oauth.setClientID(clientID);
    if (state().phase != State::Phase::waiting)
        state = !m_oauth.clientID().isEmpty() && m_oauth.accessToken() ? State::signedIn() : State{};
}

void KickAccount::signIn()
{
    if (m_oauth.clientID().isEmpty() || !clientSecret()) {
        state = State::failed(L("Ajoute d'abord le Client ID et le Client Secret de ton appli Kick."));
        return;
    }
    m_exchangeTask.cancel();
    m_listener.reset();
    m_verifier = randomString(verifierLength);
    m_expectedState = randomString(stateLength);
    m_listener = std::make_unique<net::RedirectListener>(port,
        net::RedirectListener::Handlers{
            [this](const QString& target) { return handleRedirect(target); }, [this] { listenerFailed(); }});
    if (!m_listener->isListening())
        return listenerFailed();

    state = State::waiting();
    m_openPage(m_oauth.identityAddress("/oauth/authorize?"
        + net::encodedFields(
            {{"response_type", "code"}, {"client_id", m_oauth.clientID()}, {"redirect_uri", redirectURI}, {"scope", scopes},
                {"code_challenge", codeChallenge(m_verifier)}, {"code_challenge_method", "S256"}, {"state", m_expectedState}})));
}

void KickAccount::signOut()
{
    m_listener.reset();
    m_exchangeTask.cancel();
    forgetUser();
    state = m_oauth.signOut();
}

void KickAccount::listenerFailed()
{
    m_listener.reset();
    state = State::failed(L("Impossible d'ouvrir le retour de connexion (port 5178 occupé ?)."));
}

QString KickAccount::handleRedirect(const QString& target)
{
    // A browser asks for other things as well, such as an icon.
    if (!target.startsWith("/callback"))
        return answerPage(false);
    m_listener.reset();
    const QUrlQuery query(QUrl("http://localhost" + target));
    const bool accepted = query.hasQueryItem("code") && query.queryItemValue("state", QUrl::FullyDecoded) == m_expectedState;
    if (accepted)
        exchange(query.queryItemValue("code", QUrl::FullyDecoded), m_exchangeTask.restart());
    else
        state = State::failed(L("Connexion Kick refusée ou annulée."));
    return answerPage(accepted);
}

Task<> KickAccount::exchange(QString code, std::stop_token stop)
{
    const net::Fields grant{
        {"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", redirectURI}, {"code_verifier", m_verifier}};
    try {
        co_await m_oauth.redeem(grant, L("réponse inattendue de Kick"), stop);
        forgetUser();
        state = State::signedIn();
    } catch (const TwitchError& error) {
        state = State::failed(L("Connexion Kick impossible : %@", error.message));
    }
}

// The next account's replies must not go to this one's channel.
void KickAccount::forgetUser()
{
    m_userID.reset();
    userName = std::nullopt;
}

} // namespace vellmore
