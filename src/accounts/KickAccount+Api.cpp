// Kick's public API: categories, the channel's title, chat replies.
#include "accounts/Categories.h"
#include "accounts/KickAccount.h"
#include "base/Json.h"
#include "base/Text.h"

namespace vellmore {
namespace {

constexpr int shortestCategoryName = 2;
constexpr int longestChatMessage = 500;

QByteArray chatMessage(qint64 broadcaster, const QString& text)
{
    return dumpJson({{"broadcaster_user_id", broadcaster}, {"content", text}, {"type", "user"}});
}

} // namespace

Task<Json> KickAccount::api(const QString& path, const QByteArray& method, const QByteArray& body)
{
    if (!m_oauth.accessToken())
        throw TwitchError{L("Kick non connecté")};
    const auto onExpired = [this] { state = State::failed(L("La connexion Kick a expiré : reconnecte-toi.")); };
    return m_oauth.request(
        {.method = method, .path = path, .json = body, .headers = {{"Accept", "application/json"}}, .onExpired = onExpired}, {});
}

Task<std::vector<KickAccount::Category>> KickAccount::searchCategories(QString path)
{
    std::vector<Category> found;
    try {
        const Json answer = co_await api(path);
        for (const Json& entry : elements(member(answer, "data"))) {
            const auto id = asInt64(member(entry, "id"));
            const auto name = asString(member(entry, "name"));
            if (id && name)
                found.push_back({*id, *name});
        }
    } catch (const TwitchError&) {
        // A failed search is one that found nothing.
    }
    co_return found;
}

Task<std::optional<KickAccount::Category>> KickAccount::findCategory(QString name)
{
    name = trimSpaces(name);
    std::vector<Category> found;
    if (graphemeCount(name) >= shortestCategoryName) {
        found = co_await searchCategories("v1/categories?q=" + net::percentEncoded(name));
        if (found.empty())
            found = co_await searchCategories("v2/categories?name=" + net::percentEncoded(name));
    }
    co_return closestCategory(found, name);
}

Task<QString> KickAccount::update(QString title, QString category)
{
    Json body = Json::object();
    QString note;
    title = trimSpacesAndNewlines(title);
    if (!title.isEmpty())
        body["stream_title"] = title;
    if (!category.isEmpty()) {
        const auto match = co_await findCategory(category);
        if (match)
            body["category_id"] = match->id;
        note = " · " + (match ? match->name : L("catégorie « %@ » introuvable sur Kick", category));
    }
    if (body.empty())
        co_return L("rien à changer");
    try {
        co_await api("v1/channels", "PATCH", dumpJson(body));
        co_return L("à jour") + note;
    } catch (const TwitchError& error) {
        co_return L("refusé : %@", error.message);
    }
}

Task<> KickAccount::loadUser()
{
    const Json answer = co_await api("v1/users");
    const Json& user = element(member(answer, "data"), 0);
    m_userID = asInt64(member(user, "user_id"));
    userName = asString(member(user, "name"));
}

Task<Failure> KickAccount::sendChat(QString text)
{
    text = firstGraphemes(trimSpacesAndNewlines(text), longestChatMessage);
    if (text.isEmpty())
        co_return Failure();
    try {
        if (!m_userID)
            co_await loadUser();
        if (!m_userID)
            co_return Failure(L("compte Kick introuvable"));
        co_await api("v1/chat", "POST", chatMessage(*m_userID, text));
        co_return Failure();
    } catch (const TwitchError& error) {
        const bool lacksPermission = error.message.contains("scope") || error.message.contains("403");
        co_return Failure(lacksPermission ? L("reconnecte Kick une fois (nouvelle autorisation : chat)") : error.message);
    }
}

} // namespace vellmore
