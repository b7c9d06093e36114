#include "live/LiveSummary.h"

#include "base/Text.h"
#include "live/StatsText.h"

#include <QLocale>

namespace vellmore {
namespace {

// Read as 32 bits and summed as 64, so that no amount a platform sends can overflow a total.
int amountOf(const TwitchAlert& alert, int fallback)
{
    bool isNumber = false;
    const int amount = alert.detail.value_or("").toInt(&isNumber);
    return isNumber ? amount : fallback;
}

template <typename Value>
Value entryFor(const std::map<Platform, Value>& map, Platform platform)
{
    const auto found = map.find(platform);
    return found == map.end() ? Value{} : found->second;
}

QString platformLine(const LiveSummary& summary, Platform platform)
{
    QString line = platformName(platform);
    if (const auto failure = summary.failure(platform))
        line += L(" : ") + *failure;
    if (const auto average = summary.averageKbps(platform))
        line += L(" : ") + statsText::averageRate(*average, statsText::Digits::plain);
    if (const int lost = summary.droppedOn(platform); lost > 0)
        line += " · " + statsText::lostFrames(lost);
    return line;
}

} // namespace

void LiveSummary::count(const ChatMessage& message)
{
    if (message.highlight)
        return;
    ++chatMessages[message.platform];
    chatters.insert(rawValue(message.platform) + ':' + message.user.toLower());
}

void LiveSummary::count(const TwitchAlert& alert)
{
    switch (alert.kind) {
    case TwitchAlert::Kind::follow: ++follows; break;
    case TwitchAlert::Kind::subscription: ++subs; break;
    case TwitchAlert::Kind::gift: gifts += amountOf(alert, 1); break;
    case TwitchAlert::Kind::cheer: bits += amountOf(alert, 0); break;
    case TwitchAlert::Kind::raid: ++raids; break;
    case TwitchAlert::Kind::superChat: ++superChats; break;
    case TwitchAlert::Kind::test: break;
    }
}

void LiveSummary::sample(Platform platform, int currentKbps, int droppedFrames)
{
    if (currentKbps > 0) {
        kbps[platform].sum += currentKbps;
        ++kbps[platform].count;
    }
    dropped[platform] = std::max(droppedOn(platform), droppedFrames);
}

void LiveSummary::note(Platform platform, bool live, const QString& problem)
{
    if (live)
        onAir.insert(platform);
    else if (!problem.isEmpty())
        problems[platform] = problem;
}

double LiveSummary::duration() const
{
    return double(started.msecsTo(ended)) / 1000;
}

QString LiveSummary::durationText() const
{
    const auto minutes = qint64(duration() / 60);
    return minutes < 60 ? formatText("%d min", minutes) : formatText("%d h %02d", minutes / 60, minutes % 60);
}

qint64 LiveSummary::totalMessages() const
{
    qint64 total = 0;
    for (const auto& [platform, messages] : chatMessages)
        total += messages;
    return total;
}

qint64 LiveSummary::messagesOn(Platform platform) const
{
    return entryFor(chatMessages, platform);
}

int LiveSummary::droppedOn(Platform platform) const
{
    return entryFor(dropped, platform);
}

std::optional<int> LiveSummary::averageKbps(Platform platform) const
{
    const RateSamples samples = entryFor(kbps, platform);
    return samples.count == 0 ? std::nullopt : std::optional(int(samples.sum / samples.count));
}

bool LiveSummary::sent(Platform platform) const
{
    return onAir.contains(platform) || averageKbps(platform);
}

std::optional<QString> LiveSummary::failure(Platform platform) const
{
    if (sent(platform))
        return std::nullopt;
    const auto problem = problems.find(platform);
    return problem == problems.end() ? L("rien envoyé") : L("rien envoyé") + " — " + problem->second;
}

bool LiveSummary::hasAlerts() const
{
    return follows + subs + gifts + bits + raids + superChats > 0;
}

QString LiveSummary::text() const
{
    const QString separator = L(" : ");
    QStringList lines{L("Bilan du live") + " — " + QLocale().toString(started, QLocale::ShortFormat),
        L("Durée") + separator + durationText(),
        L("Messages du chat") + separator + formatText("%d (%d %@)", totalMessages(), chatters.size(), L("personnes"))};
    if (hasAlerts()) {
        lines << formatText("Follows %d · Subs %d · %@ %d · Bits %d · Raids %d · Super Chats %d", follows, subs,
            L("Subs offerts"), gifts, bits, raids, superChats);
    }
    for (const Platform platform : platforms)
        lines << platformLine(*this, platform);
    if (reconnections > 0)
        lines << L("Coupures réseau") + separator + QString::number(reconnections);
    return lines.join('\n');
}

} // namespace vellmore
