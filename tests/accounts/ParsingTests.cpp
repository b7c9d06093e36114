// What the platforms send, well formed or not, and what becomes of it.
#include "accounts/ChatParsing.h"
#include "accounts/PlatformAlerts.h"
#include "base/Json.h"
#include "support/Support.h"

namespace vellmore::test {
namespace {

using Cases = std::vector<std::pair<QString, QString>>;

QString shown(const std::optional<ChatMessage>& message)
{
    return message ? (message->highlight ? "* " : "") + message->user + ": " + message->text : "";
}

QString shown(const std::optional<TwitchAlert>& alert)
{
    return alert ? alert->text() : "";
}

TEST(ChatParsing, TwitchLines)
{
    const Cases cases{
        {"@color=;display-name=Ana :ana!ana@x PRIVMSG #c :salut : <b>toi</b>", "Ana: salut : <b>toi</b>"},
        {"@display-name= :ana!ana@x PRIVMSG #c :a", "ana: a"},
        {":ana!ana@x PRIVMSG #c :", "ana: "},
        {"@;;=x;display-name=a;display-name=b=c;bits :n!n PRIVMSG #c :a", "b=c: a"},
        {"@bits=250 :n!n PRIVMSG #c :cheer250", "* n: 250 bits · cheer250"},
        {"@bits=-1 :n!n PRIVMSG #c :a", "n: a"},
        {"@bits=99999999999999999999 :n!n PRIVMSG #c :a", "n: a"},
        {":n!n PRIVMSG #c", ""},
        {"@ PRIVMSG #", ""},
        {":tmi.twitch.tv 001 ana :Welcome", ""},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(shown(ChatParsing::twitchMessage(line)), expected) << line;
}

TEST(ChatParsing, ChannelNamesCannotStartAnotherCommand)
{
    const QString site = "https://www.twitch.tv";
    const Cases cases{
        {" Ana ", "ana"},
        {"https://www.twitch.tv/Ana", "ana"},
        {"ana\r\nPRIVMSG #other :hi", "anaprivmsg #other :hi"},
        {"\nana\r", "ana"},
    };
    for (const auto& [setting, expected] : cases)
        EXPECT_EQ(ChatParsing::channelName(setting, site), expected) << setting;
}

TEST(ChatParsing, KickFrames)
{
    const QString message = R"({"content":"a","sender":{"username":"u"}})";
    const auto nested = [&](int depth) { return QString(depth, '[') + message + QString(depth, ']'); };
    const Cases cases{
        {message + "\n\nnot json\u2028" + message, "u: a|u: a"},
        {R"({"content":"[emote:1:A] [emote:x:B]","sender":{"username":"u"},"replies":[)" + message + "]}", "u: :A: [emote:x:B]"},
        {R"({"content":7,"sender":{"username":"u"}})", ""},
        {nested(7), "u: a"},
        {nested(8), ""},
        {nested(100'000), ""},
        {R"({"event":"A\\GiftedSubscriptionsEvent","data":{"gifter_username":"g","gifted_usernames":[]}})",
            "g offre 0 abonnements, merci !"},
        {R"({"event":"StreamHostEvent","data":"{\"number_viewers\":\"9\"}"})", "Raid de ? avec ses viewers, bienvenue !"},
        {R"({"event":"FollowersUpdated","data":{"followed":true,"username":"f"}})", "Merci pour le follow, f !"},
        {R"({"event":"FollowersUpdated","data":{"followed":1,"username":"f"}})", ""},
        {R"({"event":"SubscriptionEvent","data":"{"})", ""},
        {R"({"event":"\\","data":{}})", ""},
    };
    for (const auto& [frame, expected] : cases) {
        QStringList events;
        for (const auto& event : ChatParsing::kickFrame(frame))
            events << std::visit([](const auto& value) { return shown(std::optional(value)); }, event);
        EXPECT_EQ(events.join('|'), expected) << frame.left(200);
    }
}

TEST(PlatformAlerts, TwitchNotifications)
{
    const Cases cases{
        {"follow {}", "Merci pour le follow, Anonyme !"},
        {"follow []", ""},
        {R"(subscribe {"user_login":"ana","is_gift":false})", "Merci pour l'abonnement, ana !"},
        {R"(subscribe {"user_name":"Ana","is_gift":true})", ""},
        {R"(subscription.gift {"user_name":"Ana","is_anonymous":true,"total":5})", "Anonyme offre 5 abonnements, merci !"},
        {R"(subscription.gift {"user_name":"Ana","total":1e99})", "Ana offre des abonnements, merci !"},
        {R"(cheer {"user_name":"%@","bits":10000})", "Merci pour les 10000 bits, %@ !"},
        {R"(raid {"user_name":"Ana","viewers":120})", "Raid de ? avec 120 viewers, bienvenue !"},
        {"ban {}", ""},
    };
    for (const auto& [sent, expected] : cases) {
        const Json payload{{"subscription", {{"type", "channel." + sent.section(' ', 0, 0)}}},
            {"event", *parseJson(sent.section(' ', 1).toUtf8())}};
        EXPECT_EQ(shown(PlatformAlerts::twitch(payload)), expected) << sent;
    }
}

TEST(PlatformAlerts, YouTubeItemsWithoutAnAuthorGiveAnAlertButNoLine)
{
    const Cases cases{
        {R"({"type":"superStickerEvent","superStickerDetails":{"amountDisplayString":"2 €"}})",
            "Merci pour le Super Chat de 2 €, ? !"},
        {R"({"type":"newSponsorEvent"})", "Merci pour l'abonnement, ? !"},
        {R"({"type":"memberMilestoneChatEvent"})", "Merci pour l'abonnement, ? !"},
        {R"({"type":"membershipGiftingEvent","membershipGiftingDetails":{"giftMembershipsCount":3}})",
            "? offre 3 abonnements, merci !"},
        {R"({"type":"membershipGiftingEvent","membershipGiftingDetails":"3"})", "? offre des abonnements, merci !"},
        {R"({"type":"textMessageEvent"})", ""},
        {"7", ""},
    };
    for (const auto& [snippet, expected] : cases) {
        const Json item{{"snippet", *parseJson(snippet.toUtf8())}};
        EXPECT_EQ(shown(PlatformAlerts::youtube(item)), expected) << snippet;
        EXPECT_FALSE(ChatParsing::youtubeMessage(item));
    }
}

} // namespace
} // namespace vellmore::test
