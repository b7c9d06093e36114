// The top bar's controls for the look of the camera that films the user: smoothing and colour table.
// Main thread only.
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/main-window/TopBar.h"

namespace vellmore::ui {

namespace {

/// Unlike the other chips, these keep plain lettering while they are on.
View lookChip(View button, const Value<bool>& on)
{
    return button.font(12, emphasis(on))
        .padding(10, 0)
        .height(30)
        .fill([=] { return on() ? Theme::ok.opacity(0.16) : Theme::control; }, 8)
        .color([=] { return on() ? Theme::text : Theme::muted; });
}

View smoothingPopover(const Binding<double>& smoothing)
{
    const auto preset = [=](int amount) { return Button(formatText("%d %%", amount), [=] { smoothing.set(amount / 100.0); }); };
    return Column(10,
        {
            Row(8, {Text("Lissage du visage").weight(Weight::medium), Spacer(), Text([=] {
                        return formatText("%d %%", percent(smoothing()));
                    }).monospaced()}),
            Slider(asPercent(smoothing), 0, 100).name("Lissage du visage"),
            Row(8, {Each(std::array{0, 30, 50, 100}, preset)}).small(),
            Caption("Conseil : 30 à 50 % pour un rendu naturel."),
        })
        .padding(16)
        .width(280);
}

void lutMenu(Menu& menu, StudioEngine& engine)
{
    const std::optional<LUTEntry> current = engine.faceLUT();
    const std::vector<LUTEntry> own = engine.settings().luts;
    const auto list = [&](const char* title, const std::vector<LUTEntry>& entries) {
        menu.separator();
        menu.section(title);
        for (const LUTEntry& entry : entries)
            menu.item(entry.name, [=, &engine] { engine.applyLUT(entry); }).checked(current && current->file == entry.file);
    };
    menu.item("Aucune LUT", [&engine] { engine.applyLUT(std::nullopt); }).checked(!current);
    list("Vellmore", LUTEntry::builtins());
    if (!own.empty())
        list("Mes LUT", own);
    if (current) {
        menu.separator();
        menu.section("Intensité");
        const Binding<double> strength([&engine] { return std::round(engine.faceLUTStrength() * 4) / 4; },
            [&engine](double value) { engine.setFaceLUTStrength(value); });
        menu.picker(strength,
            choicesOf(std::array{0.25, 0.5, 0.75, 1.0}, [](double value) { return formatText("%d %%", percent(value)); }));
    }
    menu.separator();
    menu.item("Importer des LUT (.cube)…", [&engine] { engine.importLUT(engine.faceCameraSlot()); });
    if (own.empty())
        return;
    menu.submenu("Supprimer une LUT", [&](Menu& removals) {
        for (const LUTEntry& entry : own)
            removals.item(entry.name, [=, &engine] { engine.removeLUT(entry); }).destructive();
    });
}

QString shortened(const QString& name, int longest)
{
    return graphemeCount(name) > longest ? firstGraphemes(name, longest - 1) + "…" : name;
}

} // namespace

View SmoothingButton(StudioEngine& engine)
{
    const State<bool> open(false);
    const Binding<double> smoothing(
        [&engine] { return engine.faceSmoothing(); }, [&engine](double value) { engine.setFaceSmoothing(value); });
    const auto isOn = [=] { return percent(smoothing()) >= 1; };
    View button = lookChip(PlainButton(Label("face.smiling", "Lissage"), [=] { open.toggle(); }), isOn)
                      .help("Lisse la peau de ton visage, sans flouter les yeux, la barbe ni le décor")
                      .popover(open, [=] { return smoothingPopover(smoothing); });
    View badge = Badge([=] { return formatText("%d%%", percent(smoothing())); }, Theme::ok, Theme::black)
                     .font(9)
                     .padding(4, 1)
                     .visible(isOn)
                     .passesClicks();
    // The margin lets the badge stand out above the chip.
    return button.margin(0, 4, 0, 4).overlay(badge, Qt::AlignTop | Qt::AlignRight);
}

View LUTMenu(StudioEngine& engine, BarWidth width)
{
    const auto name = [=, &engine] {
        const std::optional<LUTEntry> entry = engine.faceLUT();
        return entry ? shortened(entry->name, width == BarWidth::full ? 24 : 12) : QString("LUT");
    };
    View label = Row(6, {Symbol("camera.filters"), width == BarWidth::minimal ? View() : Text(name), MenuIndicator()});
    return lookChip(
        MenuButton(label, [&engine](Menu& menu) { lutMenu(menu, engine); }), [&engine] { return engine.faceLUT().has_value(); })
        .name("LUT")
        .help("LUT de la caméra qui te filme : choisis un look, règle l'intensité, importe tes fichiers .cube");
}

} // namespace vellmore::ui
