#include "accounts/OAuthClient.h"

#include "accounts/Keychain.h"
#include "base/AppInfo.h"
#include "base/Json.h"
#include "base/Text.h"
#include "platform/desktop/Workspace.h"
#include "platform/net/Fetch.h"

namespace vellmore {
namespace {

constexpr int unauthorized = 401;
constexpr int defaultPollSeconds = 5;
constexpr int longestPollSeconds = 600;
constexpr int defaultCodeSeconds = 1800;
// A token is renewed five minutes before it ends, or halfway through what is left of a shorter one.
constexpr double renewalLead = 300;
constexpr int tooManyRequests = 429;
constexpr int firstServerError = 500;

bool isTransient(int status)
{
    return status >= firstServerError || status == tooManyRequests;
}

Json objectIn(const net::HttpResponse& response)
{
    auto json = parseJson(response.body);
    return json && json->is_object() ? std::move(*json) : Json::object();
}

int pollInterval(const Json& answer)
{
    const int seconds = asInt(member(answer, "interval")).value_or(defaultPollSeconds);
    return seconds < 0 || seconds > longestPollSeconds ? defaultPollSeconds : seconds;
}

// Twitch says so in its message, Google in its error code.
bool isPending(const Json& answer)
{
    const QString said = asString(member(answer, "message")).value_or("") + asString(member(answer, "error")).value_or("");
    return said.contains("authorization_pending") || said.contains("slow_down");
}

TwitchError apiError(const net::HttpResponse& response)
{
    const Json answer = objectIn(response);
    const Json& error = member(answer, "error");
    for (const Json* place : {&member(answer, "message"), &member(error, "message"), &error}) {
        if (const auto text = asString(*place))
            return {*text, response.status, isTransient(response.status)};
    }
    return {L("erreur %d", response.status), response.status, isTransient(response.status)};
}

} // namespace

void openInBrowser(const QUrl& page)
{
    desktop::openUrl(page);
}

OAuthClient::OAuthClient(Provider provider, Scheduler& scheduler)
    : m_provider(std::move(provider))
    , m_scheduler(scheduler)
{
}

void OAuthClient::setClientID(const QString& clientID)
{
    m_clientID = trimSpaces(clientID);
}

std::optional<QString> OAuthClient::clientSecret() const
{
    (void)m_secretRevision();
    return Keychain::secret(m_provider.name + ".clientSecret");
}

Failure OAuthClient::setClientSecret(const QString& secret)
{
    const Failure failure = Keychain::setSecret(trimSpacesAndNewlines(secret), m_provider.name + ".clientSecret");
    m_secretRevision = m_secretRevision() + 1;
    return failure;
}

std::optional<QString> OAuthClient::accessToken() const
{
    return Keychain::secret(m_provider.name + ".access");
}

std::optional<QString> OAuthClient::refreshToken() const
{
    return Keychain::secret(m_provider.name + ".refresh");
}

SignInState OAuthClient::signOut()
{
    Keychain::setSecret(std::nullopt, m_provider.name + ".access");
    const Failure failure = Keychain::setSecret(std::nullopt, m_provider.name + ".refresh");
    m_session.cancel();
    m_renewalTimer.cancel();
    m_renewalBackoff.reset();
    return failure ? SignInState::failed(*failure) : SignInState{};
}

QString OAuthClient::identityAddress(const QString& path) const
{
    return AppInfo::value(m_provider.name + ".identity") + path;
}

Task<bool> OAuthClient::authorizeDevice(DeviceGrant grant, std::stop_token stop)
{
    grant.codeForm.emplace_back("client_id", m_clientID);
    const Json offer = co_await post(grant.path, grant.codeForm, stop);
    const auto deviceCode = asString(member(offer, "device_code"));
    const auto userCode = asString(member(offer, "user_code"));
    const QUrl page(asString(member(offer, grant.pageKey)).value_or(""));
    if (!deviceCode || !userCode || !net::isWebAddress(page))
        throw TwitchError{reasonIn(offer, grant.unexpectedAnswer)};
    grant.onCode(*userCode, page);

    grant.tokenForm.emplace_back("device_code", *deviceCode);
    grant.tokenForm.emplace_back("grant_type", "urn:ietf:params:oauth:grant-type:device_code");
    const double deadline = m_scheduler.now() + double(asInt64(member(offer, "expires_in")).value_or(defaultCodeSeconds));
    while (m_scheduler.now() < deadline) {
        co_await net::sleep(m_scheduler, pollInterval(offer), stop);
        const Json answer = co_await requestTokens(grant.tokenForm, stop);
        if (beginSession(answer))
            co_return true;
        if (!isPending(answer))
            throw TwitchError{reasonIn(answer, L("connexion refusée"))};
    }
    co_return false;
}

Task<> OAuthClient::redeem(net::Fields grant, QString unexpectedAnswer, std::stop_token stop)
{
    const Json answer = co_await requestTokens(grant, stop);
    if (!beginSession(answer))
        throw TwitchError{reasonIn(answer, unexpectedAnswer)};
}

Task<bool> OAuthClient::refresh()
{
    const Renewal outcome = co_await renew();
    co_return outcome == Renewal::renewed;
}

Task<OAuthClient::Renewal> OAuthClient::renew()
{
    if (!m_renewal || m_renewal->isReady())
        m_renewal = std::make_shared<Task<Renewal>>(renewTokens());
    const auto renewal = m_renewal;
    const std::stop_token session = m_session.token();
    const Renewal outcome = co_await *renewal;
    // A caller that was resumed before this one may have signed out.
    throwIfStopped(session);
    co_return outcome;
}

void OAuthClient::noteLifetime(double seconds)
{
    if (!(seconds > 0))
        return;
    const double wait = seconds > 2 * renewalLead ? seconds - renewalLead : seconds / 2;
    const double due = m_scheduler.now() + wait;
    // Told again of the same token, later, by a validation whose answer took its time.
    if (m_renewalTimer.isActive() && m_renewalDue <= due)
        return;
    m_renewalDue = due;
    m_renewalTimer = m_scheduler.after(wait, [this] { renewAhead(m_session.token()); });
}

// Until the network answers: a token that lapses meanwhile is renewed all the same.
Task<> OAuthClient::renewAhead(std::stop_token stop)
{
    const Renewal outcome = co_await renew();
    throwIfStopped(stop);
    if (outcome == Renewal::unreachable)
        m_renewalTimer = m_scheduler.after(m_renewalBackoff.next(), [this] { renewAhead(m_session.token()); });
}

Task<OAuthClient::Renewal> OAuthClient::renewTokens()
{
    const auto token = refreshToken();
    if (!token)
        co_return renewed(Renewal::refused);
    const net::Fields grant{{"grant_type", "refresh_token"}, {"refresh_token", *token}};
    try {
        const net::HttpRequest request = formRequest(m_provider.tokenPath, tokenForm(grant));
        const net::HttpResponse response = co_await send(request, m_session.token());
        if (storeTokens(objectIn(response)))
            co_return renewed(Renewal::renewed);
        co_return renewed(isTransient(response.status) ? Renewal::unreachable : Renewal::refused);
    } catch (const TwitchError&) {
        co_return renewed(Renewal::unreachable);
    }
}

OAuthClient::Renewal OAuthClient::renewed(const Renewal outcome)
{
    if (outcome == Renewal::renewed) {
        m_renewalBackoff.reset();
        if (onRenewed)
            onRenewed();
    } else if (outcome == Renewal::refused) {
        m_renewalTimer.cancel();
        if (onRefused)
            onRefused();
    }
    return outcome;
}

Task<Json> OAuthClient::request(ApiRequest request, std::stop_token stop)
{
    const auto usedToken = accessToken();
    net::HttpRequest http = authorized(request);
    net::HttpResponse response = co_await send(http, stop);
    if (response.status == unauthorized) {
        Renewal renewal = Renewal::renewed;
        if (accessToken() == usedToken)
            renewal = co_await renew();
        throwIfStopped(stop);
        if (renewal == Renewal::renewed) {
            http = authorized(request);
            response = co_await send(http, stop);
        } else if (renewal == Renewal::unreachable) {
            throw TwitchError{L("la connexion réseau a été perdue"), 0, true};
        } else if (request.onExpired) {
            request.onExpired();
        }
    }
    if (!response.ok())
        throw apiError(response);
    co_return objectIn(response);
}

Task<net::HttpResponse> OAuthClient::send(net::HttpRequest request, std::stop_token stop)
{
    throwIfStopped(stop);
    net::HttpResponse response = co_await net::fetch(request, m_session.token());
    throwIfStopped(stop);
    if (response.failure)
        throw TwitchError{*response.failure, 0, true};
    co_return response;
}

// The identity services explain themselves in the body, whatever the status.
Task<Json> OAuthClient::post(QString path, net::Fields form, std::stop_token stop)
{
    const net::HttpRequest request = formRequest(path, form);
    const net::HttpResponse response = co_await send(request, stop);
    co_return objectIn(response);
}

net::HttpRequest OAuthClient::formRequest(const QString& path, const net::Fields& form) const
{
    return {.method = "POST",
        .url = identityAddress(path),
        .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
        .body = net::encodedFields(form).toUtf8()};
}

net::Fields OAuthClient::tokenForm(net::Fields grant) const
{
    grant.emplace_back("client_id", m_clientID);
    if (m_provider.hasClientSecret)
        grant.emplace_back("client_secret", clientSecret().value_or(""));
    return grant;
}

Task<Json> OAuthClient::requestTokens(net::Fields grant, std::stop_token stop)
{
    return post(m_provider.tokenPath, tokenForm(std::move(grant)), std::move(stop));
}

net::HttpRequest OAuthClient::authorized(const ApiRequest& request) const
{
    net::Fields headers = request.headers;
    headers.emplace_back("Authorization", "Bearer " + accessToken().value_or(""));
    if (!request.json.isEmpty())
        headers.emplace_back("Content-Type", "application/json");
    const QUrl url(AppInfo::value(m_provider.name + ".api") + request.path);
    return {.method = request.method, .url = url, .headers = std::move(headers), .body = request.json};
}

bool OAuthClient::beginSession(const Json& answer)
{
    if (!storeTokens(answer))
        return false;
    m_session.cancel();
    if (!accessToken())
        throw TwitchError{Keychain::problem().value_or(L("non connecté"))};
    return true;
}

bool OAuthClient::storeTokens(const Json& answer)
{
    const auto access = asString(member(answer, "access_token"));
    if (!access || access->isEmpty())
        return false;
    Keychain::setSecret(access, m_provider.name + ".access");
    if (const auto refresh = asString(member(answer, "refresh_token")))
        Keychain::setSecret(refresh, m_provider.name + ".refresh");
    m_renewalTimer.cancel();
    noteLifetime(double(asInt64(member(answer, "expires_in")).value_or(0)));
    return true;
}

QString OAuthClient::reasonIn(const Json& answer, const QString& fallback) const
{
    const QString reason =
        asString(member(answer, m_provider.reasonKey)).value_or(asString(member(answer, "error")).value_or(""));
    return reason.isEmpty() ? fallback : reason;
}

} // namespace vellmore
