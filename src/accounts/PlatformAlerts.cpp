#include "accounts/PlatformAlerts.h"

#include "base/Json.h"
#include "base/Text.h"

namespace vellmore::PlatformAlerts {
namespace {

using Kind = TwitchAlert::Kind;

const QString kickSubscription = "SubscriptionEvent";
const QString kickGift = "GiftedSubscriptionsEvent";
const QString kickHost = "StreamHostEvent";
const QString kickFollow = "FollowersUpdated";

std::optional<QString> decimal(const Json& json)
{
    const auto number = asInt64(json);
    return number ? std::optional(QString::number(*number)) : std::nullopt;
}

QString nameIn(const Json& object, std::string_view key)
{
    return asString(member(object, key)).value_or("?");
}

bool isTrue(const Json& object, std::string_view key)
{
    return asBool(member(object, key)) == true;
}

} // namespace

std::optional<TwitchAlert> twitch(const Json& payload)
{
    const auto type = asString(member(member(payload, "subscription"), "type"));
    const Json& event = member(payload, "event");
    if (!event.is_object())
        return std::nullopt;
    const QString user =
        asString(member(event, "user_name")).value_or(asString(member(event, "user_login")).value_or(L("Anonyme")));
    const QString giver = isTrue(event, "is_anonymous") ? L("Anonyme") : user;
    if (type == "channel.follow")
        return TwitchAlert{Kind::follow, user};
    // Each gifted subscription comes as a subscription too; the gift event thanks the giver once.
    if (type == "channel.subscribe" && !isTrue(event, "is_gift"))
        return TwitchAlert{Kind::subscription, user};
    if (type == "channel.subscription.gift")
        return TwitchAlert{Kind::gift, giver, decimal(member(event, "total"))};
    if (type == "channel.cheer")
        return TwitchAlert{Kind::cheer, giver, decimal(member(event, "bits"))};
    if (type == "channel.raid")
        return TwitchAlert{Kind::raid, nameIn(event, "from_broadcaster_user_name"), decimal(member(event, "viewers"))};
    return std::nullopt;
}

std::optional<TwitchAlert> youtube(const Json& item)
{
    const Json& snippet = member(item, "snippet");
    const auto type = asString(member(snippet, "type"));
    const QString user = nameIn(member(item, "authorDetails"), "displayName");
    const auto amountIn = [&](std::string_view details) {
        return asString(member(member(snippet, details), "amountDisplayString"));
    };
    if (type == "superChatEvent")
        return TwitchAlert{Kind::superChat, user, amountIn("superChatDetails")};
    if (type == "superStickerEvent")
        return TwitchAlert{Kind::superChat, user, amountIn("superStickerDetails")};
    if (type == "newSponsorEvent" || type == "memberMilestoneChatEvent")
        return TwitchAlert{Kind::subscription, user};
    if (type == "membershipGiftingEvent")
        return TwitchAlert{
            Kind::gift, user, decimal(member(member(snippet, "membershipGiftingDetails"), "giftMembershipsCount"))};
    return std::nullopt;
}

std::optional<TwitchAlert> kick(const Json& payload)
{
    const QStringList path = asString(member(payload, "event")).value_or("").split('\\', Qt::SkipEmptyParts);
    if (path.isEmpty() || !kickEventNames().contains(path.last()))
        return std::nullopt;
    const QString& name = path.last();
    const Json& carried = member(payload, "data");
    const Json data = carried.is_string() ? parseJson(asString(carried)->toUtf8()).value_or(Json()) : carried;
    if (!data.is_object())
        return std::nullopt;

    if (name == kickSubscription)
        return TwitchAlert{Kind::subscription, nameIn(data, "username")};
    if (name == kickGift) {
        const Json& gifted = member(data, "gifted_usernames");
        const auto count = gifted.is_array() ? std::optional(QString::number(gifted.size())) : std::nullopt;
        return TwitchAlert{Kind::gift, nameIn(data, "gifter_username"), count};
    }
    if (name == kickHost)
        return TwitchAlert{Kind::raid, nameIn(data, "host_username"), decimal(member(data, "number_viewers"))};
    if (const auto follower = asString(member(data, "username")); follower && isTrue(data, "followed"))
        return TwitchAlert{Kind::follow, *follower};
    return std::nullopt;
}

QStringList kickEventNames()
{
    return {kickSubscription, kickGift, kickHost, kickFollow};
}

} // namespace vellmore::PlatformAlerts
