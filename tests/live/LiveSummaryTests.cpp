#include "live/LiveSummary.h"
#include "support/Support.h"

namespace vellmore::test {
namespace {

using Kind = TwitchAlert::Kind;

LiveSummary lasting(int seconds)
{
    const QDateTime start({2026, 3, 14}, {20, 30});
    return {.started = start, .ended = start.addSecs(seconds), .platforms = {Platform::twitch, Platform::kick}};
}

QStringList linesAfterTitle(const LiveSummary& summary)
{
    return summary.text().split('\n').mid(1);
}

TEST(LiveSummary, ReportsWhatItCounted)
{
    LiveSummary summary = lasting(3900);
    summary.count(ChatMessage{.platform = Platform::twitch, .user = "Ana"});
    summary.count(ChatMessage{.platform = Platform::twitch, .user = "ana"});
    summary.count(ChatMessage{.platform = Platform::kick, .user = "ana"});
    summary.count(ChatMessage{.user = "★", .highlight = true});
    const std::vector<TwitchAlert> alerts{{Kind::follow}, {Kind::test}, {Kind::subscription}, {Kind::gift}, {Kind::gift, "", "5"},
        {Kind::gift, "", "cinq"}, {Kind::cheer}, {Kind::cheer, "", "2000000000"}, {Kind::cheer, "", "2000000000"},
        {Kind::cheer, "", "9223372036854775807"}, {Kind::raid, "", "120"}, {Kind::superChat, "", "5 €"}};
    for (const TwitchAlert& alert : alerts)
        summary.count(alert);
    for (const auto& [kbps, dropped] : {std::pair{5000, 3}, {0, 1}, {6000, 7}, {6001, 0}})
        summary.sample(Platform::twitch, kbps, dropped);
    summary.sample(Platform::kick, 0, 0);
    summary.note(Platform::kick, false, "Délai dépassé : vérifie le serveur et la clé");
    summary.reconnections = 2;

    EXPECT_TRUE(summary.text().startsWith("Bilan du live — "));
    EXPECT_EQ(linesAfterTitle(summary),
        QStringList({"Durée : 1 h 05", "Messages du chat : 3 (2 personnes)",
            "Follows 1 · Subs 1 · Subs offerts 7 · Bits 4000000000 · Raids 1 · Super Chats 1",
            "Twitch : 5667 kbps en moyenne · 7 images perdues",
            "Kick : rien envoyé — Délai dépassé : vérifie le serveur et la clé", "Coupures réseau : 2"}));
}

TEST(LiveSummary, AQuietLiveHasOnlyItsDurationAndPlatforms)
{
    for (const auto& [seconds, text] : {std::pair{59, "0 min"}, {3599, "59 min"}, {3600, "1 h 00"}, {45000, "12 h 30"}}) {
        LiveSummary summary = lasting(seconds);
        summary.onAir = {Platform::twitch, Platform::kick};
        EXPECT_EQ(linesAfterTitle(summary),
            QStringList({QString("Durée : ") + text, "Messages du chat : 0 (0 personnes)", "Twitch", "Kick"}));
    }
}

// Only being on air, at any moment, counts as having sent: a refusal after a loss is a problem of a live that went out.
TEST(LiveSummary, TellsOfADestinationThatNeverSent)
{
    const QString refused = "Connexion refusée : vérifie le serveur et la clé";
    struct Case {
        std::vector<std::pair<bool, QString>> changes;
        std::optional<QString> failure;
    };
    const std::vector<Case> cases{
        {{}, "rien envoyé"},
        {{{false, ""}, {false, refused}, {false, ""}}, "rien envoyé — " + refused},
        {{{false, "Délai dépassé"}, {false, refused}}, "rien envoyé — " + refused},
        {{{true, ""}, {false, refused}}, std::nullopt},
    };
    for (const Case& one : cases) {
        LiveSummary summary = lasting(120);
        for (const auto& [live, problem] : one.changes)
            summary.note(Platform::kick, live, problem);
        EXPECT_EQ(summary.failure(Platform::kick), one.failure) << one.changes.size();
        EXPECT_EQ(summary.sent(Platform::kick), !one.failure);
    }
}

} // namespace
} // namespace vellmore::test
