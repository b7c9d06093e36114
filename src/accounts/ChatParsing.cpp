#include "accounts/ChatParsing.h"

#include "accounts/PlatformAlerts.h"
#include "base/Json.h"
#include "base/Text.h"

#include <QHash>
#include <QRegularExpression>

namespace vellmore::ChatParsing {
namespace {

constexpr int deepestKickMessage = 7;

QHash<QString, QString> ircTags(const QString& list)
{
    QHash<QString, QString> tags;
    for (QString item : list.split(';', Qt::SkipEmptyParts)) {
        while (item.startsWith('='))
            item.remove(0, 1);
        const qsizetype equals = item.indexOf('=');
        tags[item.left(equals)] = equals < 0 ? QString() : item.mid(equals + 1);
    }
    return tags;
}

QString withPlainEmotes(QString content)
{
    static const QRegularExpression emote(R"(\[emote:\d+:([^\]]+)\])");
    return content.replace(emote, ":\\1:");
}

void collectKickMessages(const Json& value, int depth, KickFrame& messages)
{
    if (depth > deepestKickMessage)
        return;
    if (const auto text = asString(value)) {
        if (text->startsWith('{') || text->startsWith('['))
            collectKickMessages(parseJson(text->toUtf8()).value_or(Json()), depth + 1, messages);
        return;
    }
    const auto content = asString(member(value, "content"));
    const auto user = asString(member(member(value, "sender"), "username"));
    if (content && user) {
        messages.push_back(ChatMessage{.platform = Platform::kick, .user = *user, .text = withPlainEmotes(*content)});
    } else if (value.is_structured()) {
        for (const Json& child : value)
            collectKickMessages(child, depth + 1, messages);
    }
}

} // namespace

std::optional<ChatMessage> twitchMessage(const QString& line)
{
    if (!line.contains(" PRIVMSG #"))
        return std::nullopt;
    const qsizetype endOfTags = line.startsWith('@') ? line.indexOf(' ') : -1;
    const auto tags = ircTags(endOfTags < 0 ? QString() : line.mid(1, endOfTags - 1));
    const QString rest = line.mid(endOfTags + 1);
    const qsizetype textStart = rest.indexOf(" :", rest.indexOf("PRIVMSG"));
    if (textStart < 0)
        return std::nullopt;

    ChatMessage message{.platform = Platform::twitch, .user = tags["display-name"], .text = rest.mid(textStart + 2)};
    if (message.user.isEmpty())
        message.user = rest.mid(1, rest.indexOf('!', 1) - 1);
    if (const qint64 bits = tags["bits"].toLongLong(); bits > 0) {
        message.text.prepend(QString::number(bits) + " bits · ");
        message.highlight = true;
    }
    return message;
}

std::optional<ChatMessage> youtubeMessage(const Json& item)
{
    const Json& snippet = member(item, "snippet");
    const Json& author = member(item, "authorDetails");
    if (!snippet.is_object() || !author.is_object())
        return std::nullopt;
    return ChatMessage{.platform = Platform::youtube,
        .user = asString(member(author, "displayName")).value_or("?"),
        .text = asString(member(snippet, "displayMessage")).value_or(""),
        .highlight = snippet.contains("superChatDetails")};
}

KickFrame kickFrame(const QString& frame)
{
    static const QRegularExpression lineBreak(R"(\v)");
    KickFrame result;
    for (const QString& line : frame.split(lineBreak, Qt::SkipEmptyParts)) {
        const auto document = parseJson(line.toUtf8());
        if (!document || !document->is_structured())
            continue;
        if (const auto alert = PlatformAlerts::kick(*document))
            result.push_back(*alert);
        else
            collectKickMessages(*document, 0, result);
    }
    return result;
}

QString channelName(const QString& setting, const QString& site)
{
    // A line break would end the IRC command that carries the name, and begin another.
    return trimSpaces(QString(setting).remove('\r').remove('\n')).toLower().remove(site + '/');
}

} // namespace vellmore::ChatParsing
