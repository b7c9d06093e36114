// The column from which the user chooses what goes on air. Main thread only.
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/main-window/Panels.h"
#include "ui/main-window/RowDrag.h"
#include "ui/main-window/SceneMenus.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace vellmore::ui {

namespace {

constexpr int rowSpacing = 4;
constexpr int scenesWithKeys = 9;
constexpr int heightForFullTransition = 400;

/// All that a row shows, so that a settings change touches only the rows that it changes.
struct SceneRow {
    Uuid id;
    QString name;
    int index = 0;
    bool isLive = false;
    bool isEdited = false;
    bool operator==(const SceneRow&) const = default;
};

std::vector<SceneRow> shownRows(const SceneMenus& menus)
{
    const AppSettings& settings = menus.engine.settings();
    const QString group = menus.group();
    const Uuid live = settings.activeScene().id;
    const Uuid edited = menus.engine.editingSceneID();
    std::vector<SceneRow> rows;
    for (const StudioScene& scene : settings.scenes) {
        if (scene.group == group)
            rows.push_back({scene.id, scene.name, int(rows.size()), scene.id == live, scene.id == edited});
    }
    return rows;
}

std::optional<Uuid> sceneAt(const SceneMenus& menus, int index)
{
    const std::vector<SceneRow> rows = shownRows(menus);
    return size_t(index) < rows.size() ? std::optional(rows[size_t(index)].id) : std::nullopt;
}

View tabButton(const SceneMenus& menus, const Value<SceneTab>& tab)
{
    const auto isSelected = [=] { return menus.group() == tab().id; };
    const auto isLive = [=] { return menus.engine.settings().activeScene().group == tab().id; };
    View label =
        Row(2, {Text([=] { return tab().name; }).shrinksTo(0.8), Dot(Theme::live, 5).visible(isLive)}).align(Qt::AlignTop);
    return PlainButton(label, [=] { menus.group.set(tab().id); })
        .font(11, [=] { return isSelected() ? Weight::medium : Weight::regular; })
        .padding(4, 0)
        .height(26)
        .fill([=] { return isSelected() ? Theme::text : Theme::clear; }, 6)
        .color([=] { return isSelected() ? Theme::background : Theme::muted; })
        .help([=] {
            return isLive() ? L("Onglet de la scène à l'antenne · double-clic pour renommer")
                            : L("Voir les scènes %@ · double-clic pour renommer", tab().name);
        })
        .onDoubleClick([=] { menus.askTabName(tab()); })
        .contextMenu([=](Menu& menu) { menus.tabContextMenu(menu, tab()); });
}

View groupTabs(const SceneMenus& menus)
{
    View tabs = ForEach([=] { return menus.engine.settings().sceneTabs; }, [](const SceneTab& tab) { return tab.id; },
        [=](const Value<SceneTab>& tab) { return tabButton(menus, tab); });
    // It scrolls only when there are more tabs than the panel has room for.
    return Scroll(TabGrid(2, 2, {tabs}).padding(3).fill(Theme::control, 8)).hugHeight().margin(0, 0, 0, 4);
}

View header(const SceneMenus& menus)
{
    const auto menuButton = [](const char* symbol, const char* help, MenuBuilder build) {
        return MenuButton(Symbol(symbol), std::move(build)).size(22, 20).color(Theme::muted).help(help);
    };
    return Row(2,
        {
            Caption("Scènes"),
            Spacer(),
            menuButton("ellipsis.circle", "Renommer, ajouter ou supprimer un onglet", [=](Menu& menu) { menus.tabMenu(menu); }),
            menuButton("plus", "Nouvelle scène", [=](Menu& menu) { menus.newSceneMenu(menu); }),
        });
}

QScrollArea* enclosingScroll(QWidget* widget)
{
    QWidget* above = widget->parentWidget();
    while (above && !qobject_cast<QScrollArea*>(above))
        above = above->parentWidget();
    return qobject_cast<QScrollArea*>(above);
}

/// Once laid out: a row added just now has no place yet.
void scrollIntoView(QWidget* row)
{
    QTimer::singleShot(0, row, [row] {
        if (QScrollArea* area = enclosingScroll(row))
            area->ensureWidgetVisible(row, 0, 0);
    });
}

/// Also when the list's height changes, as it does while the window opens or is resized.
void keepInView(QWidget* row, const std::function<bool()>& isWanted)
{
    QScrollArea* area = enclosingScroll(row);
    if (!area || row->property("keptInView").toBool())
        return;
    row->setProperty("keptInView", true);
    QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, row, [=] {
        if (isWanted())
            scrollIntoView(row);
    });
}

View sceneRow(const SceneMenus& menus, const Value<SceneRow>& row)
{
    const Uuid id = row().id;
    View label = Row(8,
        {
            Dot([=] { return row().isLive ? Theme::live : Theme::clear; }).border([=] {
                return row().isLive ? Theme::clear : Theme::faint;
            }),
            Text([=] { return row().name; }).lines(1).fillWidth(),
            Text([=] { return L("⌘%@", row().index + 1); }).font(10).color(Theme::faint).fixedWidth().visible([=] {
                return row().index < scenesWithKeys;
            }),
        });
    View button = PlainButton(label, [=] { menus.engine.selectScene(id); })
                      .fillWidth()
                      .padding(10, 8, 8, 8)
                      .fill([=] { return row().isEdited ? Theme::line : Theme::clear; }, 7)
                      .help("Clic : envoyer cette scène · double-clic ou clic droit : renommer")
                      .onDoubleClick([=] { menus.askSceneName(id, row().name); })
                      .contextMenu([=](Menu& menu) { menus.sceneContextMenu(menu, id, row().name); });
    QWidget* widget = button.widget();
    const auto isEdited = [=] { return row().isEdited; };
    const Action revealEdited = [=] {
        if (isEdited())
            scrollIntoView(widget);
    };
    return button.onChange(isEdited, revealEdited).onAppear([=] {
        keepInView(widget, isEdited);
        revealEdited();
    });
}

View sceneList(const SceneMenus& menus)
{
    const auto drag = std::make_shared<RowDrag>(rowSpacing);
    const auto draggableRow = [=](const Value<SceneRow>& row) {
        return drag->attach(sceneRow(menus, row), [=, id = row().id](int position) {
            if (const std::optional<Uuid> target = sceneAt(menus, position); target && target != id)
                menus.engine.moveScene(id, *target);
        });
    };
    View rows = ForEach([=] { return shownRows(menus); }, [](const SceneRow& row) { return row.id.toString(); }, draggableRow);
    return Scroll(Column(rowSpacing, {rows})).minHeight(32).priority(-1);
}

View sendButton(StudioEngine& engine)
{
    const auto isPrepared = [&engine] { return engine.editingSceneID() != engine.settings().activeScene().id; };
    return PlainButton(Label("arrow.right.circle.fill", "Envoyer en direct"), [&engine] { engine.transitionToEditedScene(); })
        .font(12, Weight::medium)
        .color(Theme::white)
        .padding(0, 8)
        .fillWidth()
        .fill([=] { return isPrepared() ? Theme::live : Theme::line; }, 8)
        .enabled(isPrepared)
        .help("Fondu vers la scène préparée (⌘↩)")
        .shortcut("Ctrl+Return");
}

bool sceneKey(const SceneMenus& menus, const QKeyEvent& key)
{
    if (heldModifiers(key) != Qt::ControlModifier)
        return false;
    const std::optional<Uuid> scene = sceneAt(menus, numberRowDigit(key).value_or(0) - 1);
    if (scene)
        menus.engine.selectScene(*scene);
    return scene.has_value();
}

} // namespace

View ScenesPanel(StudioEngine& engine)
{
    const SceneMenus menus{engine, State<QString>(engine.tabOf(engine.editingScene()).id)};
    const State<bool> isLow(false);
    View panel = Panel(6,
        {
            groupTabs(menus),
            header(menus),
            sceneList(menus),
            Rebuild(isLow, [&engine](bool compact) { return TransitionPicker(engine, compact); }),
            When([&engine] { return engine.settings().studioMode; }, [&engine] { return sendButton(engine); }),
        });
    monitorKeys(panel.widget(),
        [=, widget = panel.widget()](const QKeyEvent& key, QWidget&) { return widget->isVisible() && sceneKey(menus, key); });
    // Its least height is the row's, so that the picker's two forms cannot hold each other in place.
    return panel.minHeight(200)
        .onResize([=](QSize size) { isLow.set(size.height() < heightForFullTransition); })
        .onAppear([=, &engine] { menus.group.set(engine.tabOf(engine.editingScene()).id); })
        .onChange([&engine] { return engine.settings().activeSceneID; }, [=] { menus.showLiveTab(); });
}

} // namespace vellmore::ui
