// What will be sent where, the opening scene, the title and the last warnings. Main thread only.
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/main-window/Panels.h"
#include "ui/sheets/LiveInfoEditor.h"

#include <QLocale>

namespace vellmore::ui {

namespace {

View destinationRows(const std::vector<DestinationConfig>& destinations)
{
    Views rows;
    for (const DestinationConfig& destination : destinations) {
        if (!destination.enabled)
            continue;
        const QString details = L("%@ · %@ · %@ kbps", ratio(destination.format), label(destination.resolution),
            QLocale().toString(destination.videoKbps));
        rows.push_back(Row(10,
            {PlatformLogo(destination.platform, 15), Text(platformName(destination.platform)).shrinksTo(0.85).width(88),
                Text(details).color(Theme::muted)}));
    }
    return Column(8, rows);
}

View startScene(StudioEngine& engine)
{
    const auto scenes = [&engine](Menu& menu) {
        const StudioScene live = engine.liveScene();
        for (const StudioScene& scene : engine.scenesIn(live.group))
            menu.item(scene.name, [&engine, id = scene.id] { engine.selectScene(id); }).checked(scene.id == live.id);
    };
    return Row(6,
        {
            Text("Scène de départ :").color(Theme::muted).fixedWidth(),
            PopUpButton([&engine] { return engine.liveScene().name; }, scenes).name("Scène de départ"),
            Text("· tu peux changer pendant le live").font(11).color(Theme::faint).fixedWidth(),
        });
}

View warnings(StudioEngine& engine)
{
    const auto line = [](const QString& text) { return Label("exclamationmark.triangle.fill", text).align(Qt::AlignTop); };
    return Column(6, {ForEachKey([&engine] { return engine.goLiveWarnings(); }, line)}).font(12).color(Theme::warn);
}

} // namespace

View GoLiveSheet(StudioEngine& engine)
{
    return Column(16,
        {
            Text("Passer en live").font(17, Weight::medium),
            Rebuild([&engine] { return engine.settings().destinations; }, destinationRows),
            startScene(engine),
            Column(6, {Text("Titre et catégorie").font(12, Weight::medium), LiveInfoEditor(engine, false)})
                .padding(12)
                .fill(Theme::panel, 10)
                .fillWidth(),
            warnings(engine),
            Row(8,
                {
                    Spacer(),
                    Button("Annuler", [&engine] { engine.showGoLiveConfirm = false; }),
                    Button("Lancer le live", [&engine] { engine.goLive(); }).padding(8, 0).tint(Theme::live).defaultAction(),
                }),
        })
        .padding(24)
        .width(520);
}

} // namespace vellmore::ui
