// The strip under the preview: the scene's switches, its add menu, its chips and one inspector. Main thread only.
#include "ui/captions/CaptionViews.h"
#include "ui/common/Selection.h"
#include "ui/editor/EditedFormat.h"
#include "ui/editor/Editor.h"
#include "ui/editor/ElementMenus.h"
#include "ui/editor/ElementViews.h"
#include "ui/help/Help.h"
#include "ui/kit/Events.h"
#include "ui/kit/Kit.h"
#include "ui/side-panels/SoundPanels.h"

#include <QScrollArea>
#include <QScrollBar>

namespace vellmore::ui {

namespace {

QString platformsText(const AppSettings& settings)
{
    QStringList names;
    for (const DestinationConfig& destination : settings.destinations) {
        if (destination.enabled && destination.format == settings.previewFormat)
            names << platformName(destination.platform);
    }
    return names.isEmpty() ? L("→ aucune plateforme activée dans ce format") : QString(L("→ ") + names.join(", "));
}

View addMenu(StudioEngine& engine)
{
    const View menu = MenuButton(
        Row(5, {Symbol("plus"), Text("Ajouter"), MenuIndicator()}), [&engine](Menu& menu) { fillAddMenu(menu, engine); })
                          .padding(8, 0)
                          .height(22)
                          .fill(Theme::control, 6)
                          .fixedWidth();
    return withTip(menu, engine, Tip::add, Edge::top);
}

View header(StudioEngine& engine)
{
    const auto title = [&engine] {
        const CanvasFormat format = engine.settings().previewFormat;
        return L("« %@ » · %@ %@", engine.editingScene().name, label(format), ratio(format));
    };
    const auto toggle = [&engine](const char* name, bool SceneFormat::*isShown) {
        return Checkbox(name, edited(engine, isShown)).fixedWidth();
    };
    return Row(10,
        {
            Text(title).lines(1),
            Caption([&engine] { return platformsText(engine.settings()); }).lines(1).priority(-1),
            Spacer(),
            toggle("Caméra", &SceneFormat::showCamera),
            toggle("Caméra 2", &SceneFormat::showCamera2).visible([&engine] { return engine.settings().camera2ID.has_value(); }),
            toggle("Caméra 3", &SceneFormat::showCamera3).visible([&engine] { return engine.settings().camera3ID.has_value(); }),
            toggle("Chat à l'écran", &SceneFormat::showChat),
            addMenu(engine),
        })
        .font(12);
}

/// Most mice have one wheel only, so here it scrolls sideways.
View chipRow(StudioEngine& engine)
{
    View scroll = HorizontalScroll(ElementChips(engine));
    auto* area = static_cast<QScrollArea*>(scroll.widget());
    filterEvents(area->viewport(), [area](QEvent* event) {
        return event->type() == QEvent::Wheel && static_cast<QObject*>(area->horizontalScrollBar())->event(event);
    });
    return scroll;
}

View inspectorOf(StudioEngine& engine, EditorSelection element)
{
    using Kind = EditorSelection::Kind;
    switch (element.kind) {
    case Kind::camera: return CameraControls(engine, 0);
    case Kind::camera2: return CameraControls(engine, 1);
    case Kind::camera3: return CameraControls(engine, 2);
    case Kind::screen:
        return CropControls([&engine] { return L("Recadrer « %@ »", engine.editedFormat().screenSource.label()); },
            edited(engine, &SceneFormat::screenCrop));
    case Kind::captions: return CaptionInspector(engine);
    case Kind::drawing: return DrawingInspector(engine);
    case Kind::match: return MatchInspector(engine);
    case Kind::guest:
        return WrapStack(18, 8,
            {FramingControls("Cadrer l'appel sur le visage", edited(engine, &SceneFormat::guestCrop)), GuestControls(engine)})
            .align(Qt::AlignTop);
    case Kind::text: return TextInspector(engine, element.id);
    default: return {};
    }
}

View collapseButton(StudioEngine& engine)
{
    return PlainButton(Label("chevron.up", "Réduire"), [&engine] { engine.selection = std::nullopt; })
        .font(11)
        .color(Theme::muted)
        .help("Replier ces réglages (ou reclique sur l'élément)");
}

View inspector(StudioEngine& engine)
{
    using Inspected = std::optional<EditorSelection>;
    // An inspector takes its room from the preview. One that a drag selects waits for the release, or the picture would shrink
    // from under the pointer.
    const auto inspected = [&engine, shown = std::make_shared<Inspected>()] {
        if (!engine.selection() || !engine.draftScenes())
            *shown = engine.selection();
        return *shown;
    };
    return Rebuild(inspected, [&engine](const Inspected& element) {
        if (!element || !element->hasInspector())
            return View();
        // In a low window it scrolls rather than be cut.
        return Group({Scroll(inspectorOf(engine, *element)).hugHeight(), Row(0, {Spacer(), collapseButton(engine)})});
    });
}

} // namespace

View SceneElementsPanel(StudioEngine& engine)
{
    return keepsSelection(Panel(10, {header(engine), chipRow(engine), inspector(engine)}), engine, "elements");
}

} // namespace vellmore::ui
