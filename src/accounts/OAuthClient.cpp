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
            return {*text, response.status};
    }
    return {L("erreur %d", response.status), response.status};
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
    if (!m_renewal || m_renewal->isReady())
        m_renewal = std::make_shared<Task<bool>>(renewTokens());
    const auto renewal = m_renewal;
    const std::stop_token session = m_session.token();
    const bool renewed = co_await *renewal;
    // A caller that was resumed before this one may have signed out.
    throwIfStopped(session);
    co_return renewed;
}

Task<bool> OAuthClient::renewTokens()
{
    const auto token = refreshToken();
    if (!token)
        co_return false;
    const net::Fields grant{{"grant_type", "refresh_token"}, {"refresh_token", *token}};
    try {
        const Json answer = co_await requestTokens(grant, m_session.token());
        co_return storeTokens(answer);
    } catch (const TwitchError&) {
        co_return false;
    }
}

Task<Json> OAuthClient::request(ApiRequest request, std::stop_token stop)
{
    const auto usedToken = accessToken();
    net::HttpRequest http = authorized(request);
    net::HttpResponse response = co_await send(http, stop);
    if (response.status == unauthorized) {
        bool renewed = accessToken() != usedToken;
        if (!renewed)
            renewed = co_await refresh();
        throwIfStopped(stop);
        if (renewed) {
            http = authorized(request);
            response = co_await send(http, stop);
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
        throw TwitchError{*response.failure};
    co_return response;
}

// The identity services explain themselves in the body, whatever the status.
Task<Json> OAuthClient::post(QString path, net::Fields form, std::stop_token stop)
{
    const net::HttpRequest request{.method = "POST",
        .url = identityAddress(path),
        .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
        .body = net::encodedFields(form).toUtf8()};
    const net::HttpResponse response = co_await send(request, stop);
    co_return objectIn(response);
}

Task<Json> OAuthClient::requestTokens(net::Fields grant, std::stop_token stop)
{
    grant.emplace_back("client_id", m_clientID);
    if (m_provider.hasClientSecret)
        grant.emplace_back("client_secret", clientSecret().value_or(""));
    return post(m_provider.tokenPath, std::move(grant), std::move(stop));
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
    return true;
}

QString OAuthClient::reasonIn(const Json& answer, const QString& fallback) const
{
    const QString reason =
        asString(member(answer, m_provider.reasonKey)).value_or(asString(member(answer, "error")).value_or(""));
    return reason.isEmpty() ? fallback : reason;
}

} // namespace vellmore
