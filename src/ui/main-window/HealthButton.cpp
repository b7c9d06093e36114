// The state of the machine and of the outputs as one dot, with the details in a popover. Main thread only.
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/main-window/TopBar.h"

namespace vellmore::ui {

namespace {

using Level = HealthItem::Level;

Color dotColor(Level level)
{
    return level == Level::good ? Theme::ok : level == Level::warning ? Theme::warn : Theme::live;
}

Color textColor(Level level)
{
    return level == Level::good ? Theme::muted : dotColor(level);
}

View healthRow(const Value<HealthItem>& item)
{
    return Row(8,
        {
            Dot([=] { return dotColor(item().level); }, 7),
            Text(L(item().id)).lines(1),
            Spacer(),
            Text([=] { return item().value; }).lines(1).monospaced().color([=] { return textColor(item().level); }),
        });
}

View healthList(StudioEngine& engine)
{
    return Column(8,
        {
            Text("Santé du live").font(13, Weight::medium),
            When([&engine] { return engine.health().empty(); }, [] { return Text("Mesure en cours…").color(Theme::muted); }),
            ForEach([&engine] { return engine.health(); }, [](const HealthItem& item) { return item.id; }, healthRow),
            Text("Mis à jour toutes les 5 secondes.").font(11).color(Theme::faint),
        })
        .font(12)
        .padding(16)
        .width(320);
}

} // namespace

View HealthButton(StudioEngine& engine)
{
    const State<bool> open(false);
    const auto level = [&engine] { return engine.healthLevel(); };
    return PlainButton(
        Row(5, {Dot([=] { return dotColor(level()); }), Symbol("waveform.path.ecg").font(12)}), [=] { open.toggle(); })
        .padding(9, 0)
        .height(30)
        .fill([=] { return level() == Level::good ? Theme::control : dotColor(level()).opacity(0.18); }, 8)
        .color([=] { return textColor(level()); })
        .help("Santé du live : rendu, caméras, débit, processeur, disque")
        .popover(open, [&engine] { return healthList(engine); });
}

} // namespace vellmore::ui
