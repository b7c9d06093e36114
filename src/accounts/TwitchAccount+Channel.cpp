// The title and the category of the signed-in Twitch channel.
#include "accounts/Categories.h"
#include "accounts/TwitchAccount.h"
#include "base/Json.h"
#include "base/Text.h"

namespace vellmore {
namespace {

constexpr int suggestionCount = 8;
constexpr int lookupCount = 10;

// For requests that only a sign-out can overtake.
const std::stop_token untilSignOut;

QString channelPath(const AccountUser& user)
{
    return "channels?broadcaster_id=" + net::percentEncoded(user.id);
}

} // namespace

Task<> TwitchAccount::loadChannel()
{
    const auto broadcaster = user();
    if (!broadcaster)
        co_return;
    Json answer;
    try {
        answer = co_await helix(channelPath(*broadcaster), untilSignOut);
    } catch (const TwitchError&) {
        co_return;
    }
    const Json& channel = element(member(answer, "data"), 0);
    if (!channel.is_object())
        co_return;
    title = asString(member(channel, "title")).value_or("");
    if (const QString gameID = asString(member(channel, "game_id")).value_or(""); !gameID.isEmpty())
        category = Category{gameID, asString(member(channel, "game_name")).value_or("")};
}

Task<> TwitchAccount::saveChannel()
{
    const auto broadcaster = user();
    if (!broadcaster)
        co_return;
    Json body;
    body["title"] = title();
    if (category())
        body["game_id"] = category()->id;
    try {
        co_await helix(channelPath(*broadcaster), untilSignOut, "PATCH", dumpJson(body));
        channelMessage = L("Titre et catégorie mis à jour sur Twitch.");
    } catch (const TwitchError& error) {
        channelMessage = L("Twitch a refusé la mise à jour : %@", error.message);
    }
}

Task<> TwitchAccount::searchCategories(QString query)
{
    const std::stop_token stop = m_searchTask.restart();
    const QString name = trimSpaces(query);
    std::vector<Category> found;
    if (!name.isEmpty())
        found = co_await findCategories(name, suggestionCount, stop);
    categoryResults = found;
}

Task<std::vector<TwitchAccount::Category>> TwitchAccount::findCategories(QString name, int limit, std::stop_token stop)
{
    const QString path = "search/categories?query=" + net::percentEncoded(name) + "&first=" + QString::number(limit);
    std::vector<Category> found;
    try {
        const Json answer = co_await helix(path, stop);
        for (const Json& entry : elements(member(answer, "data"))) {
            const auto id = asString(member(entry, "id"));
            const auto entryName = asString(member(entry, "name"));
            if (id && entryName && std::ssize(found) < limit)
                found.push_back({*id, *entryName});
        }
    } catch (const TwitchError&) {
        // A failed search is one that found nothing.
    }
    co_return found;
}

Task<QString> TwitchAccount::update(QString newTitle, QString categoryName)
{
    const auto broadcaster = user();
    if (!broadcaster)
        co_return L("non connecté");
    newTitle = trimSpacesAndNewlines(newTitle);
    categoryName = trimSpaces(categoryName);

    Json body = Json::object();
    QString note;
    if (!newTitle.isEmpty())
        body["title"] = newTitle;
    if (!categoryName.isEmpty()) {
        const auto found = co_await findCategories(categoryName, lookupCount, untilSignOut);
        const auto match = closestCategory(found, categoryName);
        if (match) {
            body["game_id"] = match->id;
            category = match;
        }
        note = " · " + (match ? match->name : L("catégorie « %@ » introuvable sur Twitch", categoryName));
    }
    if (body.empty())
        co_return L("rien à changer");

    try {
        co_await helix(channelPath(*broadcaster), untilSignOut, "PATCH", dumpJson(body));
    } catch (const TwitchError& error) {
        co_return L("refusé : %@", error.message);
    }
    if (!newTitle.isEmpty())
        title = newTitle;
    co_return L("à jour") + note;
}

} // namespace vellmore
