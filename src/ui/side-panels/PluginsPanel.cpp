// The plug-ins of one track: its chain, the ready-made and the saved chains, and every effect that can be added.
// Main thread only.
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/side-panels/AudioPanelParts.h"
#include "ui/side-panels/SoundControls.h"

#include <QScrollArea>
#include <QScrollBar>

namespace vellmore::ui {

namespace {

using Unit = PluginHost::Available;

constexpr int gridColumns = 2;
constexpr int listHeight = 200;
constexpr int lineHeight = 26;
constexpr int lineGap = 2;
constexpr int scrollBarRoom = 10;
constexpr int linePitch = lineHeight + lineGap;

QString displayName(const auto& plugin)
{
    return PluginHost::displayName(plugin.name, plugin.manufacturer);
}

View heading(const char* title)
{
    return Text(title).font(12, Weight::medium);
}

// ---- The chain ----

View chainRow(StudioEngine& engine, int track, const Value<PluginRef>& plugin)
{
    const Binding<bool> on([=] { return !plugin().bypassed.value_or(false); },
        [=, &engine](bool wanted) { engine.setPluginOn(plugin(), track, wanted); });
    const auto mover = [&](const char* symbol, const char* help, int offset) {
        return RowButton(symbol, help, [=, &engine] { engine.movePlugin(plugin(), track, offset); }).enabled([=, &engine] {
            const std::vector<PluginRef> chain = engine.plugins(track);
            return !chain.empty() && (offset < 0 ? chain.front() : chain.back()).id != plugin().id;
        });
    };
    View names = Column(1,
        {
            Text([=] { return displayName(plugin()); }).font(12, Weight::medium),
            Text([=] { return PluginHost::displayManufacturer(plugin().manufacturer); }).font(10).color(Theme::faint),
        });
    return Row(8,
        {
            Switch(on).mini().tint(Theme::ok).help(
                either(on, "Désactiver pour comparer (le plugin reste dans la chaîne)", "Réactiver")),
            names.lines(1).fillWidth().opacity([=] { return on() ? 1.0 : 0.45; }),
            RowButton("slider.horizontal.3", "Ouvrir les réglages", [=, &engine] { engine.openPlugin(plugin(), track); }),
            mover("chevron.up", "Monter (passe avant dans la chaîne)", -1),
            mover("chevron.down", "Descendre", 1),
            RowButton("xmark", "Retirer", [=, &engine] { engine.removePlugin(plugin(), track); }),
        })
        .padding(8, 0)
        .height(38)
        .fill(Theme::panel, 8);
}

View chainRows(StudioEngine& engine, int track)
{
    return Column(4,
        {ForEach([=, &engine] { return engine.plugins(track); }, [](const PluginRef& plugin) { return plugin.id.toString(); },
            [=, &engine](const Value<PluginRef>& plugin) { return chainRow(engine, track, plugin); })});
}

// ---- Recipes and presets ----

View gridButton(Value<QString> symbol, Value<QString> title, Action action)
{
    return PlainButton(Label(symbol, title), action)
        .font(11, Weight::medium)
        .lines(1)
        .align(Qt::AlignLeft)
        .padding(8, 0)
        .fillWidth()
        .height(28)
        .fill(Theme::control, 7);
}

View recipeButton(StudioEngine& engine, int track, const PluginRecipe& recipe)
{
    const auto isActive = [=, &engine] { return engine.activeRecipe(track) == recipe.id; };
    return gridButton([=] { return isActive() ? QString("checkmark.circle.fill") : recipe.symbol; }, L(recipe.name),
        [=, &engine] { engine.addRecipe(recipe, track); })
        .color(either(isActive, Theme::ok, Theme::text))
        .border(either(isActive, Theme::ok, Theme::clear))
        .help([=] { return isActive() ? L("Cliquer à nouveau pour l'enlever") : L(recipe.detail); });
}

View presetButton(StudioEngine& engine, int track, const PluginPreset& preset)
{
    QStringList names;
    for (const PluginRef& plugin : preset.plugins)
        names << displayName(plugin);
    return gridButton("star.fill", preset.name, [=, &engine] { engine.applyPluginPreset(preset, track); })
        .help(names.join(" → "))
        .contextMenu([&engine, id = preset.id](Menu& menu) {
            menu.item("Supprimer ce preset", [=, &engine] { engine.deletePluginPreset(id); }).destructive();
        });
}

View presetGrid(StudioEngine& engine, int track)
{
    const auto button = [=, &engine](const PluginPreset& preset) { return presetButton(engine, track, preset); };
    return Rebuild([&engine] { return engine.settings().pluginPresets; },
        [=](const std::vector<PluginPreset>& presets) {
            return presets.empty() ? View() : Grid(gridColumns, 6, {Each(presets, button)});
        });
}

View saveRow(StudioEngine& engine, int track)
{
    const State<QString> presetName;
    const Action savePreset = [=, &engine] {
        engine.savePluginPreset(presetName(), track);
        presetName.set({});
    };
    const auto canSave = [=, &engine] { return !engine.plugins(track).empty() && !trimSpaces(presetName()).isEmpty(); };
    return Row(6,
        {
            TextField("Nom de ton preset (ex. : Ma voix live)", presetName).onSubmit(savePreset),
            Button("Enregistrer", savePreset).enabled(canSave),
        })
        .help("Garde la chaîne de cette piste avec les réglages de chaque plugin, pour la remettre en un clic");
}

// ---- The installed effects ----

/// A unit, or without one the heading of a manufacturer's units.
struct Line {
    QString manufacturer;
    std::optional<Unit> unit = {};

    QString key() const { return unit ? "unit " + unit->id : "maker " + manufacturer; }
    bool operator==(const Line&) const = default;
};
using Lines = std::vector<Line>;

/// The units that match, by manufacturer with the built-in ones first, then by name.
Lines groups(std::vector<Unit> units, const QString& search)
{
    const QString query = trimSpaces(search).toLower();
    std::erase_if(units, [&](const Unit& unit) {
        return std::ranges::none_of(std::array{unit.name, unit.manufacturer, displayName(unit)},
            [&](const QString& text) { return text.toLower().contains(query); });
    });
    std::ranges::stable_sort(units, {}, [](const Unit& unit) {
        return std::tuple(unit.manufacturer != PluginHost::builtInManufacturer, unit.manufacturer, displayName(unit));
    });
    Lines lines;
    for (const Unit& unit : units) {
        if (lines.empty() || lines.back().manufacturer != unit.manufacturer)
            lines.push_back({unit.manufacturer});
        lines.push_back({unit.manufacturer, unit});
    }
    return lines;
}

View sectionHeader(const Value<QString>& manufacturer)
{
    const auto title = [=] {
        return manufacturer() == PluginHost::builtInManufacturer ? L("Inclus avec ton Mac") : manufacturer();
    };
    return Row(0, {Caption(title).weight(Weight::semibold).lines(1)})
        .padding(8, 0)
        .fillWidth()
        .height(lineHeight)
        .fill(Theme::panel);
}

View unitRow(StudioEngine& engine, int track, const Unit& unit)
{
    return PlainButton(Row(8, {Text(displayName(unit)).lines(1), Spacer(), Symbol("plus.circle.fill").color(Theme::ok)}),
        [=, &engine] { engine.addPlugin(unit, track); })
        .font(12)
        .padding(8, 0)
        .fillWidth()
        .height(lineHeight);
}

/// There may be hundreds of lines, so only those near the visible ones exist; blank space stands for the others.
/// A new search goes back to the top; a new reading of the disk changes the lines where they are.
View unitList(StudioEngine& engine, int track, const State<Lines>& lines, const State<QString>& search)
{
    constexpr int visibleLines = listHeight / linePitch + 2;
    constexpr int spareLines = 4;
    const State<int> topLine(0);
    const auto count = [=] { return int(lines().size()); };
    const auto first = [=] { return std::clamp(topLine() - spareLines, 0, count()); };
    const auto last = [=] { return std::min(topLine() + visibleLines + spareLines, count()); };
    const auto nearLines = [=] {
        const Lines all = lines();
        return Lines(all.begin() + first(), all.begin() + last());
    };
    const auto lineView = [=, &engine](const Value<Line>& line) {
        return (line().unit ? unitRow(engine, track, *line().unit) : sectionHeader(line().manufacturer))
            .margin(0, 0, scrollBarRoom, lineGap);
    };
    View scroll = Scroll(Column(0,
        {
            Rectangle(Theme::clear).height([=] { return first() * linePitch; }),
            ForEach(nearLines, std::mem_fn(&Line::key), lineView),
            Rectangle(Theme::clear).height([=] { return (count() - last()) * linePitch; }),
        }));
    QScrollBar* bar = static_cast<QScrollArea*>(scroll.widget())->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [=](int offset) { topLine.set(offset / linePitch); });

    const auto topManufacturer = [=] { return topLine() < count() ? lines()[topLine()].manufacturer : QString(); };
    View pinned =
        sectionHeader(topManufacturer).margin(0, 0, scrollBarRoom, 0).visible([=] { return count() > 0; }).anchor(Qt::AlignTop);
    return Layers({scroll, pinned}).height(listHeight).onChange(search, [bar] { bar->setValue(0); });
}

/// The last reading of the disk at once, and the next one when it lands; until the first, the built-in units.
View installedUnits(StudioEngine& engine, int track)
{
    engine.refreshInstalledPlugins();
    const auto installed = [&engine] { return engine.installedPlugins().value_or(PluginHost::builtIn()); };
    const auto count = [&engine] {
        const auto& units = engine.installedPlugins();
        return units ? L("%@ sur ce Mac", units->size()) : L("Lecture des plugins installés…");
    };
    const State<QString> search;
    const State<Lines> lines(groups(installed(), {}));
    const auto regroup = [=] { lines.set(groups(installed(), search())); };
    return Group({
        Row(8, {heading("Ajouter un plugin"), Spacer(), Caption(count).color(Theme::faint)}),
        TextField("Rechercher (Auto-Tune, FabFilter, réverbe…)", search).onChange(search, regroup),
        unitList(engine, track, lines, search).onChange([&engine] { return engine.installedPlugins(); }, regroup),
    });
}

} // namespace

View PluginsPanel(StudioEngine& engine, int track, Value<bool> isLogic)
{
    const Builder musicWarning = [] {
        return Caption([] {
            return L("Piste %@ : les plugins touchent aussi ta musique.", AudioCapture::dawName());
        }).color(Theme::warn);
    };
    const Builder noPlugin = [] {
        return Caption("Aucun plugin sur cette piste. Choisis un réglage tout prêt ou un plugin ci-dessous.").font(12);
    };
    const auto recipe = [&](const PluginRecipe& which) { return recipeButton(engine, track, which); };
    return Column(12,
        {
            Text(L("Plugins · piste %@", track)).font(14, Weight::semibold),
            When(isLogic, musicWarning),
            When([=, &engine] { return engine.plugins(track).empty(); }, noPlugin,
                [=, &engine] { return chainRows(engine, track); }),
            Divider(),
            heading("Réglages tout prêts"),
            Grid(gridColumns, 6, {Each(PluginRecipe::all(), recipe)}),
            Divider(),
            heading("Mes presets"),
            presetGrid(engine, track),
            saveRow(engine, track),
            Divider(),
            installedUnits(engine, track),
        })
        .padding(15)
        .width(398)
        .fill(Theme::background, 11)
        .margin(1, 1, 1, 1); // clear of the popover's outline
}

} // namespace vellmore::ui
