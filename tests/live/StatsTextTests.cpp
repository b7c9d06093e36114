#include "live/Health.h"
#include "live/StatsText.h"
#include "support/Support.h"

#include <QLocale>

namespace vellmore::test {
namespace {

using Stats = StreamSession::Stats;
using Level = HealthItem::Level;

// A locale that groups digits, so that the grouped and the plain forms differ.
class InFrench {
public:
    InFrench() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    ~InFrench() { QLocale::setDefault(m_before); }
    InFrench(const InFrench&) = delete;
    InFrench& operator=(const InFrench&) = delete;

private:
    QLocale m_before;
};

TEST(StatsText, EachReaderWritesTheSameFiguresInItsOwnWords)
{
    const InFrench french;
    const QString fiveThousandEightHundred = "5" + QLocale().groupSeparator() + "800";
    struct Case {
        Stats stats;
        int newlyDropped;
        QString list, health, log;
    };
    const std::vector<Case> cases{
        {Stats{.kbps = 950}, 0, "En direct · 950 kbps · 0 image perdue", "950 kbps", "Twitch 950kbps drop=0"},
        {Stats{.kbps = 5800, .congested = true, .dropped = 1}, 1,
            "En direct · " + fiveThousandEightHundred + " kbps · 1 image perdue · connexion saturée",
            "5800 kbps · 1 images perdues · réseau saturé", "Twitch 5800kbps drop=1 CONGESTION"},
        {Stats{.kbps = 0, .dropped = 14}, 4, "En direct · 0 kbps · 14 images perdues", "0 kbps · 4 images perdues",
            "Twitch 0kbps drop=14"},
        {Stats{.kbps = 3000, .dropped = 2}, 0, "En direct · 3" + QLocale().groupSeparator() + "000 kbps · 2 images perdues",
            "3000 kbps", "Twitch 3000kbps drop=2"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(statsText::liveLine(each.stats), each.list);
        EXPECT_EQ(statsText::healthValue(each.stats.kbps, each.newlyDropped, each.stats.congested), each.health);
        EXPECT_EQ(statsText::logEntry(Platform::twitch, each.stats), each.log);
    }
    EXPECT_EQ(statsText::averageRate(5800, statsText::Digits::grouped), fiveThousandEightHundred + " kbps en moyenne");
    EXPECT_EQ(statsText::averageRate(5800, statsText::Digits::plain), "5800 kbps en moyenne");
}

TEST(StatsText, AHealthRowIsBadWhenCongestedAndWarnsOfFramesLostSinceTheLastRow)
{
    EXPECT_EQ(HealthItem::destination("Twitch", 5800, 0, false).level, Level::good);
    EXPECT_EQ(HealthItem::destination("Twitch", 5800, 1, false).level, Level::warning);
    EXPECT_EQ(HealthItem::destination("Twitch", 5800, 0, true).level, Level::bad);
    EXPECT_EQ(HealthItem::destination("YouTube", 5800, 3, true),
        (HealthItem{"YouTube", "5800 kbps · 3 images perdues · réseau saturé", Level::bad}));
}

} // namespace
} // namespace vellmore::test
