#include "ui/main-window/ContentView.h"

#include "engine/StudioEngine.h"
#include "live/LiveSummary.h"
#include "remote/UpdateChecker.h"
#include "ui/common/Selection.h"
#include "ui/editor/Editor.h"
#include "ui/help/Help.h"
#include "ui/kit/Kit.h"
#include "ui/main-window/Panels.h"
#include "ui/main-window/TopBar.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/settings/SettingsView.h"
#include "ui/sheets/LiveSummaryView.h"

namespace vellmore::ui {

namespace {

constexpr int gap = 14;

void applicationMenu(Menu& menu, StudioEngine& engine, const WindowCommands& commands)
{
    if (UpdateChecker::isAvailable()) {
        menu.item("Rechercher les mises à jour…", [&engine] { engine.checkForUpdates(); });
        menu.separator();
    }
    menu.item("Quitter Vellmore Live", commands.quit).shortcutHint(L("⌘Q"));
}

void windowMenu(Menu& menu, StudioEngine& engine, const WindowCommands& commands)
{
    const Binding<bool> remote = setting(engine, &AppSettings::floatingRemote);
    menu.item("Fenêtre principale", commands.showMainWindow).shortcutHint(L("⌘0"));
    menu.item(remote() ? "Cacher la télécommande flottante" : "Afficher la télécommande flottante", [=] { remote.toggle(); });
}

void helpMenu(Menu& menu, StudioEngine& engine)
{
    menu.item("Guide de démarrage", [&engine] { engine.showOnboarding = true; });
    menu.item("Revoir les astuces", [&engine] { setting(engine, &AppSettings::seenTips).set({}); });
    menu.separator();
    menu.item("Signaler un problème…", [&engine] { engine.showProblemReport = true; });
}

/// The window's top margin holds its menus, and the status when the bar has no room for it.
View menuStrip(StudioEngine& engine, const WindowCommands& commands, const State<bool>& holdsStatus)
{
    const auto title = [](const char* text, MenuBuilder build) {
        return MenuButton(Text(text), std::move(build)).padding(8, 3).font(11).color(Theme::muted);
    };
    return Row(0,
        {
            When(holdsStatus, [&engine] { return TopBarStatus(engine); }),
            Spacer(),
            title("Application", [=, &engine](Menu& menu) { applicationMenu(menu, engine, commands); }),
            title("Fenêtre", [=, &engine](Menu& menu) { windowMenu(menu, engine, commands); }),
            title("Aide", [&engine](Menu& menu) { helpMenu(menu, engine); }),
        })
        .padding(0, 4, 0, 0)
        .height(31);
}

View bannerRow(StudioEngine& engine)
{
    const auto runAction = [&engine] {
        // A copy: the action may well replace the banner.
        if (const auto action = engine.bannerAction(); action && action->run)
            action->run();
    };
    return Row(8,
        {
            Symbol("exclamationmark.triangle.fill"),
            Text([&engine] { return engine.banner().value_or(QString()); }),
            Spacer(),
            When([&engine] { return engine.bannerAction().has_value(); },
                [=, &engine] {
                    const auto title = [&engine] { return engine.bannerAction() ? engine.bannerAction()->title : QString(); };
                    return Button(title, runAction).small().tint(Theme::live.opacity(0.35)).fixedWidth();
                }),
            IconButton("xmark", "Fermer le message", [&engine] { engine.setBanner(std::nullopt); }),
        })
        .font(12)
        .padding(12, 8)
        .fill(Theme::live.opacity(0.18), 8)
        .color(Color::rgb(0.97, 0.76, 0.76));
}

View mainRow(StudioEngine& engine)
{
    return Row(gap,
        {
            withTip(ScenesPanel(engine).width(190), engine, Tip::scenes, Edge::trailing),
            withTip(PreviewPanel(engine), engine, Tip::preview, Edge::top),
            withTip(SideColumn(engine).width(300), engine, Tip::sound, Edge::leading),
        })
        .align(Qt::AlignTop)
        .fillHeight()
        .minHeight(200)
        .priority(-2);
}

View withSheets(View content, StudioEngine& engine)
{
    return withProblemReport(content, engine)
        .sheet(
            engine.showGoLiveConfirm, [&engine] { return GoLiveSheet(engine); }, L("Passer en live"))
        // A live started and ended from the remote while the sheet is open brings its own report in.
        .sheet(presence(engine.liveSummary),
            [&engine] {
                return Rebuild([&engine] { return engine.liveSummary(); },
                    [&engine](const std::optional<LiveSummary>& summary) {
                        return summary ? LiveSummaryView(*summary, [&engine] { engine.liveSummary = std::nullopt; }) : View();
                    });
            })
        .alert(presence(engine.alert), [&engine] {
            return Alert{"Vellmore Live", [&engine] { return engine.alert().value_or(QString()); },
                {{"OK", {}, AlertButton::Role::cancel}}};
        });
}

} // namespace

View ContentView(StudioEngine& engine, const WindowCommands& commands)
{
    const State<bool> showSettings(false);
    const State<bool> isStatusCrowdedOut(false);
    View studio = Column(gap,
        {
            When([&engine] { return engine.banner().has_value(); }, [&engine] { return bannerRow(engine); }),
            mainRow(engine),
            SceneElementsPanel(engine),
            // In a low window with an inspector open, the list scrolls rather than leave the window.
            Scroll(withTip(DestinationList(engine), engine, Tip::destinations, Edge::top)).hugHeight().priority(-1),
        });
    View content = Column(0,
        {
            menuStrip(engine, commands, isStatusCrowdedOut),
            TopBar(engine, showSettings, isStatusCrowdedOut),
            studio.padding(0, gap - 3, 0, 0),
        })
                       .padding(20, 0, 20, 16);
    View withSettings = withSettingsSheet(deselectsOnClickElsewhere(content, engine), engine, showSettings);
    return withSheets(withOnboardingSheet(withSettings, engine), engine);
}

} // namespace vellmore::ui
