// The rows of pills around the preview: how the scene is laid out, what it captures, and how the capture is fitted.
// Main thread only.
#include "capture/ScreenCaptures.h"
#include "ui/editor/EditedFormat.h"
#include "ui/editor/PreviewViews.h"
#include "ui/kit/Kit.h"

#include <QWidget>

namespace vellmore::ui {

namespace {

constexpr int pillHeight = 26;

bool isVertical(const StudioEngine& engine)
{
    return engine.settings().previewFormat == CanvasFormat::vertical;
}

View tray(const Views& pills)
{
    return PillTray(pills).padding(3).radius(8);
}

View trayDivider()
{
    return Row(0, {Divider(Theme::lineStrong)}).padding(4, 0);
}

/// For a `SceneLayout` or a `GameLayout`.
template <class Layout>
View layoutPill(StudioEngine& engine, Layout layout, View title, Value<bool> isCurrent, Action select)
{
    const auto icon = [=, &engine] {
        return layout == Layout::split && isVertical(engine) ? QString("rectangle.split.1x2") : symbol(layout);
    };
    return Pill(Row(6, {Symbol(icon), title.font(11)}), std::move(isCurrent), std::move(select))
        .padding(10, 0)
        .height(pillHeight)
        .radius(6)
        // Its title may be a window's, of any length.
        .with([](QWidget* pill) { pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed); })
        .help(L("%@ · clique à nouveau pour revenir au cadrage de départ", label(layout)));
}

View GameLayoutPicker(StudioEngine& engine)
{
    return tray({Each(allCases<GameLayout>(), [&engine](GameLayout layout) {
        const auto isCurrent = [=, &engine] {
            return currentGameLayout(engine.editedFormat(), engine.settings().previewFormat) == layout;
        };
        return layoutPill(engine, layout, Text(label(layout)), isCurrent, [=, &engine] { engine.selectGameLayout(layout); });
    })});
}

View swapButton(StudioEngine& engine)
{
    const auto arrows = [&engine] { return QString(isVertical(engine) ? "arrow.up.arrow.down" : "arrow.left.arrow.right"); };
    return IconButton(arrows, "Inverser", [&engine] { engine.swapSplit(); }).font(12).size(30, pillHeight).color(Theme::muted);
}

View musicPicker(StudioEngine& engine, bool compact)
{
    const auto pill = [=, &engine](SceneLayout layout) {
        const auto isCurrent = [=, &engine] { return engine.editedFormat().layout == layout; };
        View title = Text([=, &engine] { return label(layout, engine.editedFormat().screenSource); });
        return layoutPill(engine, layout, title.visible([=] { return !compact || isCurrent(); }), isCurrent,
            [=, &engine] { engine.selectLayout(layout); });
    };
    return tray({
        Each(allCases<SceneLayout>(), pill),
        trayDivider(),
        SourcePicker(engine, compact),
        When([&engine] { return engine.editedFormat().layout == SceneLayout::split; },
            [&engine] {
                return Group({trayDivider(), swapButton(engine)});
            }),
    });
}

QString symbolOf(const ScreenSource& source)
{
    switch (source.kind) {
    case ScreenSource::Kind::display: return "display";
    case ScreenSource::Kind::window: return "macwindow";
    default: return "pianokeys";
    }
}

View sourceList(StudioEngine& engine, const State<bool>& open)
{
    using Window = ScreenCaptures::Window;
    const auto row = [=, &engine](const QString& title, const ScreenSource& source) {
        View check = Symbol("checkmark").visible([=, &engine] { return engine.editedFormat().screenSource == source; });
        return PlainButton(Row(8, {Symbol(symbolOf(source)).width(16), Text(title).lines(1), Spacer(), check}),
            [=, &engine] {
                engine.setScreenSource(source);
                open.set(false);
            })
            .padding(8, 5)
            .fillWidth();
    };
    const auto displayRow = [=, main = ScreenCaptures::mainDisplayID()](const ScreenCaptures::Display& display) {
        return row(display.name, ScreenSource::display(display.id == main ? 0 : display.id));
    };
    const auto windowRows = [=](const std::vector<Window>& windows) {
        if (windows.empty())
            return Text("Aucune fenêtre ouverte").color(Theme::faint).padding(8);
        return Each(windows, [&](const Window& window) {
            return row(window.title.isEmpty() ? window.app : QString(window.app + " — " + window.title),
                ScreenSource::window(window.bundleID, window.title));
        });
    };
    const auto heading = [](const char* title) {
        return Group({Column(0, {Divider()}).padding(0, 4), Caption(title).padding(8, 0)});
    };

    const State<std::vector<Window>> windows;
    ScreenCaptures::availableWindows([windows](const std::vector<Window>& found) { windows.set(found); });
    return Column(2,
        {
            row(AudioCapture::dawName(), ScreenSource::logic()),
            heading("Écran entier"),
            Each(ScreenCaptures::availableDisplays(), displayRow),
            heading("Une fenêtre"),
            Scroll(Column(2, {Rebuild(windows, windowRows)})).hugHeight().maxHeight(240),
        })
        .font(12)
        .padding(8)
        .width(340);
}

} // namespace

View SourcePicker(StudioEngine& engine, bool compact)
{
    const State<bool> open(false);
    const Value<QString> capture = [&engine] { return L("Capture : %@", engine.editedFormat().screenSource.label()); };
    View content = Row(5,
        {
            Symbol([&engine] { return symbolOf(engine.editedFormat().screenSource); }),
            compact ? View() : Text(capture).lines(1),
            Symbol("chevron.down").font(9),
        });
    return PlainButton(content, [=] { open.set(true); })
        .font(11)
        .color(Theme::muted)
        .padding(10, 0)
        .height(pillHeight)
        .help(compact ? capture : "Ce que la scène capture : ton logiciel de musique, ton écran ou une fenêtre")
        .popover(
            open, [=, &engine] { return sourceList(engine, open); }, Edge::top);
}

View LayoutPicker(StudioEngine& engine, bool compact)
{
    return When([&engine] { return engine.isGameScene(engine.editingScene()); }, [&engine] { return GameLayoutPicker(engine); },
        [=, &engine] { return musicPicker(engine, compact); });
}

View ScreenFitToggle(StudioEngine& engine, bool compact)
{
    const auto screenIs = [&engine](bool (SceneFormat::*test)(double, QSizeF) const) {
        const SceneFormat& content = engine.editedFormat();
        const double aspect = content.croppedAspect(engine.screenAspect(content.screenSource));
        return (content.*test)(aspect, canvasSize(engine.settings().previewFormat));
    };
    const auto option = [=, &engine](const char* title, const char* icon, bool fills) {
        return Pill(
            Row(4, {Symbol(icon).font(10), Text(title).font(11)}), [=] { return screenIs(&SceneFormat::screenFills) == fills; },
            [=, &engine] { edited(engine, &SceneFormat::screenFill).set(fills); })
            .padding(8, 0)
            .height(22);
    };
    return When([=, &engine] { return usesScreen(engine.editedFormat().layout) && screenIs(&SceneFormat::screenIsMain); },
        [=] {
            return PillTray({
                                option(compact ? "Remplir" : "Remplir le cadre", "arrow.up.left.and.arrow.down.right", true),
                                option(compact ? "Entier" : "Écran entier", "rectangle.center.inset.filled", false),
                            })
                .fixedWidth()
                .help("Remplir : l'écran remplit tout le cadre (les bords qui dépassent sont coupés). Entier : tout l'écran est "
                      "visible, sur un fond flou.");
        });
}

} // namespace vellmore::ui
