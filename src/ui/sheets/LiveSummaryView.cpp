#include "ui/sheets/LiveSummaryView.h"

#include "base/AppPaths.h"
#include "live/LiveSummary.h"
#include "live/StatsText.h"
#include "platform/desktop/Workspace.h"
#include "ui/kit/Kit.h"
#include "ui/sheets/SummaryStoryCard.h"

namespace vellmore::ui {
namespace {

using Outcome = SummaryStoryCard::Outcome;

View Tile(Value<QString> label, const QString& value)
{
    return Column(4, {Caption(label), Text(value).font(20, Weight::medium).steadyDigits().lines(1).shrinksTo(0.5)})
        .fillWidth()
        .padding(12)
        .fill(Theme::panel, 10);
}

View Tile(Value<QString> label, qint64 count)
{
    return Tile(label, QString::number(count));
}

View AlertTiles(const LiveSummary& summary)
{
    return Grid(4, 10,
        {
            Tile("Follows", summary.follows),
            Tile("Subs", summary.subs + summary.gifts),
            summary.superChats > 0 ? Tile("Super Chats", summary.superChats) : Tile("Bits", summary.bits),
            Tile("Raids", summary.raids),
        });
}

QString platformDetail(const LiveSummary& summary, Platform platform)
{
    QStringList parts;
    if (const auto failure = summary.failure(platform))
        parts << *failure;
    if (const auto average = summary.averageKbps(platform))
        parts << statsText::averageRate(*average, statsText::Digits::grouped);
    if (const qint64 messages = summary.messagesOn(platform); messages > 0)
        parts << QString::number(messages) + ' ' + L("messages");
    if (const int lost = summary.droppedOn(platform); lost > 0)
        parts << statsText::lostFrames(lost);
    return parts.isEmpty() ? L("aucun souci") : parts.join(" · ");
}

View PlatformLine(const LiveSummary& summary, Platform platform)
{
    return Row(10,
        {
            PlatformLogo(platform, 15),
            Text(platformName(platform)).width(100), // room for "Serveur perso" on one line
            Text(platformDetail(summary, platform)).color(summary.sent(platform) ? Theme::muted : Theme::warn),
        });
}

View NetworkWarning(int reconnections)
{
    return Label("wifi.exclamationmark",
        L("%d coupure(s) réseau pendant le live : si ça se répète, baisse le débit dans Réglages.", reconnections))
        .font(12)
        .color(Theme::warn);
}

View StoryOutcome(const State<Outcome>& shared)
{
    return Text([=] { return shared().text; }).font(12).color([=] { return shared().succeeded ? Theme::ok : Theme::warn; });
}

View Actions(const LiveSummary& summary, const State<Outcome>& shared, const Action& dismiss)
{
    View row = Row(8,
        {
            summary.recorded ? Button("Voir l'enregistrement", [] { desktop::openFile(AppPaths::recordings()); }) : View(),
            Spacer(),
            Button("Partager en story", [=] { shared.set(SummaryStoryCard::share(summary)); }),
            Button("Copier le bilan", [text = summary.text()] { copyToClipboard(text); }),
            Button("Fermer", dismiss).defaultAction(),
        });
    // Four buttons of the usual size are wider than the sheet.
    return summary.recorded ? row.small() : row;
}

} // namespace

View LiveSummaryView(const LiveSummary& summary, Action dismiss)
{
    const State<Outcome> shared;
    return Column(16,
        {
            Text("Bilan du live").font(17, Weight::medium),
            Grid(3, 10,
                {
                    Tile("Durée", summary.durationText()),
                    Tile("Messages", summary.totalMessages()),
                    Tile("Personnes", std::ssize(summary.chatters)),
                }),
            summary.hasAlerts() ? AlertTiles(summary) : View(),
            Column(8, {Each(summary.platforms, [&](Platform platform) { return PlatformLine(summary, platform); })}),
            summary.reconnections > 0 ? NetworkWarning(summary.reconnections) : View(),
            When([=] { return !shared().text.isEmpty(); }, [=] { return StoryOutcome(shared); }),
            Actions(summary, shared, dismiss),
        })
        .padding(24)
        .width(480)
        .fill(Theme::background);
}

} // namespace vellmore::ui
