#include "accounts/ChatHub.h"
#include "base/UserDefaults.h"
#include "live/LiveSummary.h"
#include "recording/CameraExtensionInstaller.h"
#include "support/EngineInternals.h"
#include "support/InstalledCamera.h"
#include "support/RtmpServer.h"
#include "support/ui/WindowFixture.h"
#include "ui/common/Selection.h"
#include "ui/kit/Kit.h"

#include <QDirIterator>
#include <QRegularExpression>

namespace vellmore::test {
namespace {

using MainWindow = WindowFixture;

TEST_F(MainWindow, GoesLiveThroughTheSheetAndRecords)
{
    RtmpServer server;
    open([&](AppSettings& initial) { initial.destination(Platform::custom).server = server.url(); });
    const QString destination = "Diffuser sur " + platformName(Platform::custom);
    click(destination);
    EXPECT_TRUE(isShown("Clé ou serveur manquant"));
    engine->storeStreamKey("key", Platform::custom);
    EXPECT_FALSE(isShown("Clé ou serveur manquant"));

    click("Passer en live");
    ASSERT_TRUE(isShown("Lancer le live"));
    screenshot(ui::frontWindow(), "window-go-live");
    press("Esc");
    EXPECT_FALSE(engine->showGoLiveConfirm() || engine->isLive());

    press("Ctrl+Shift+L");
    click("Scène de départ");
    const StudioScene opening = engine->scenesIn(engine->liveScene().group).back();
    choose(opening.name);
    press("Return");
    EXPECT_EQ(engine->liveScene().id, opening.id);
    ASSERT_TRUE(waitUntil([&] { return server.isPublishing("key"); }));
    EXPECT_TRUE(waitUntil([&] {
        clock.advance(1);
        return !shownNames().filter(" kbps · ").isEmpty();
    }));
    click(destination);
    EXPECT_TRUE(settings().destination(Platform::custom).enabled) << "locked during the live";

    press("Ctrl+Shift+R");
    EXPECT_TRUE(isShown("Enregistrement · *"));
    screenshot(window.get(), "window-live");
    runFor(1);
    click("Stop");
    click("Arrêter le live");
    EXPECT_FALSE(engine->isLive() || engine->isRecording());
    EXPECT_TRUE(
        waitUntil([] { return QDirIterator(QDir::homePath(), {"*.mov"}, QDir::Files, QDirIterator::Subdirectories).hasNext(); }));
}

TEST_F(MainWindow, ADestinationReadsReadyOnlyWhenGoingLiveWouldTakeIt)
{
    open([](AppSettings& initial) {
        initial.destination(Platform::custom).enabled = true;
        initial.destination(Platform::custom).server = " \t ";
    });
    engine->storeStreamKey("key", Platform::custom);
    EXPECT_TRUE(isShown("Clé ou serveur manquant"));
    engine->updateSettings([](AppSettings& s) { s.destination(Platform::custom).server = " rtmp://127.0.0.1/live "; });
    EXPECT_FALSE(isShown("Clé ou serveur manquant"));
}

TEST_F(MainWindow, NoButtonLeavesTheWindowAtAnySize)
{
    open();
    const auto check = [&](const QString& state) {
        for (const QSize size : {QSize(1024, 680), QSize(1440, 900), QSize(1900, 1040)}) {
            resizeWindow(size);
            screenshot(window.get(), QString("window-%1-%2").arg(state).arg(size.width()));
            for (const char* name :
                {"Studio", "Lissage", "Replay", "Réglages (Ctrl+,)", "Nouvelle scène", "Transition", "Aide"}) {
                const QWidget* button = find(name);
                ASSERT_TRUE(button) << name;
                EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect())
                    << name << ", " << state << ", " << size.width();
            }
            const QWidget* noChat = find("Les messages de Twitch, YouTube et Kick arrivent ici.");
            ASSERT_TRUE(noChat);
            EXPECT_EQ(noChat->visibleRegion().boundingRect(), noChat->rect()) << state << ", " << size.width();
            if (const QWidget* live = find("Image du direct")) {
                const QWidget* prepared = find("Aperçu");
                const auto inWindow = [&](const QWidget* widget) {
                    return QRect(widget->mapTo(window.get(), QPoint()), widget->size());
                };
                const QRect hidden = inWindow(live) & inWindow(prepared);
                EXPECT_LT(hidden.width() * hidden.height() * 4, prepared->width() * prepared->height()) << size.width();
            }
            EXPECT_TRUE(isShown(state == "idle" ? "Prêt" : "Enregistrement · *"));
            EXPECT_EQ(shownNames().filter(QRegularExpression("[⌘⌥⌃⇧]|\\b(Mac|macOS|Finder|Apple)\\b")), QStringList());
        }
    };
    check("idle");
    engine->setStudioMode(true);
    engine->setFaceSmoothing(0.4);
    engine->startRecording();
    engine->selection = EditorSelection::camera();
    engine->showBanner("Connexion à Twitch perdue, nouvelle tentative…", false, StudioEngine::BannerAction{"Réessayer", {}});
    check("busy");
}

TEST_F(MainWindow, TopBarCommands)
{
    open([](AppSettings& initial) { initial.audioOffsetMs = 55.7; });
    press("Ctrl+Shift+M");
    EXPECT_TRUE(engine->audioMuted());
    click("Rétablir le son (Ctrl+Maj+M)");
    EXPECT_FALSE(engine->audioMuted());

    click("Lissage");
    click("30 %");
    EXPECT_EQ(engine->faceSmoothing(), 0.3);
    screenshot(window.get(), "window-smoothing");
    press("Esc");

    click("LUT");
    choose(LUTEntry::builtins().at(0).name);
    engine->setFaceLUTStrength(0.6);
    click("LUT");
    EXPECT_TRUE(menuTitles().contains("✓ 50 %"));
    choose("75 %");
    EXPECT_EQ(engine->faceLUTStrength(), 0.75);

    click("Options d'enregistrement");
    clock.advance(1); // ticks leave an open menu alone
    screenshot(QApplication::activePopupWidget(), "window-record-menu");
    choose("Synchro son / image");
    EXPECT_EQ(menuTitles().last(), "✓ 55 ms (réglé dans ⚙️)");
    choose("Retarder le son de 120 ms");
    EXPECT_EQ(settings().audioOffsetMs, 120);

    // Each label names what the item will do; without the maker's update addresses there is nothing to check for.
    for (const char* action : {"Afficher la télécommande flottante", "Cacher la télécommande flottante"}) {
        click("Fenêtre");
        choose(action);
    }
    EXPECT_FALSE(settings().floatingRemote);
    click("Application");
    EXPECT_FALSE(menuTitles().contains("Rechercher les mises à jour…"));
    closeMenus();

    click("Aide");
    choose("Revoir les astuces");
    EXPECT_TRUE(settings().seenTips.isEmpty());
}

TEST_F(MainWindow, VirtualCameraMenuTurnsTheCameraOnInAFormatAndOff)
{
    InstalledCameraProgram program;
    ASSERT_TRUE(program.isReady());
    open({}, {1024, 680});
    click("Caméra virtuelle");
    EXPECT_EQ(menuTitles(),
        (QStringList{"16:9 · Zoom, Discord, OBS…", "9:16 · TikTok LIVE Studio (live vertical)", "-",
            "Installer le micro « Vellmore Live Audio »…", "-", "Désinstaller la caméra et le micro Vellmore…"}));
    choose("9:16 · TikTok LIVE Studio (live vertical)");
    EXPECT_TRUE(engine->isVirtualCameraOn());
    EXPECT_EQ(settings().virtualCameraFormat, CanvasFormat::vertical);
    EXPECT_TRUE(isShown("9:16"));
    EXPECT_TRUE(isShown("Caméra virtuelle active en 9:16 : choisis « Vellmore Live Camera » dans Zoom, Discord, TikTok LIVE "
                        "Studio… (clic pour changer ou arrêter)"));
    screenshot(window.get(), "window-virtual-camera-on");

    click("Caméra virtuelle");
    screenshot(QApplication::activePopupWidget(), "window-virtual-camera-menu");
    EXPECT_TRUE(menuTitles().contains("Arrêter la caméra virtuelle"));
    EXPECT_EQ(menuTitles().last(), "Désinstaller la caméra et le micro Vellmore…");
    choose("16:9 · Zoom, Discord, OBS…");
    EXPECT_EQ(EngineInternals::snapshot(*engine).virtualCamera, CanvasFormat::horizontal);
    // That the switch does not restart the feed is the engine's test: here the menu's own look for the camera program
    // connects to it too.
    EXPECT_TRUE(engine->isVirtualCameraOn());
    click("Caméra virtuelle");
    choose("Arrêter la caméra virtuelle");
    EXPECT_FALSE(engine->isVirtualCameraOn());
    EXPECT_TRUE(isShown("Caméra virtuelle : utilise ton rendu Vellmore Live comme webcam, en 16:9 (Zoom, Discord…) ou en 9:16 "
                        "(TikTok LIVE Studio)"));
}

TEST_F(MainWindow, BannerAlertAndHealth)
{
    open();
    int runs = 0;
    engine->showBanner("Message", false, StudioEngine::BannerAction{"Agir", [&] { ++runs; }});
    click("Agir");
    click("Fermer le message");
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(engine->banner() || isShown("Agir"));

    for (const char* key : {"Return", "Esc"}) {
        engine->alert = "<b>Échec</b>";
        ASSERT_TRUE(isShown("<b>Échec</b>"));
        press(key);
        EXPECT_FALSE(engine->alert());
    }

    click("Santé du live : *");
    EXPECT_TRUE(isShown("Mesure en cours…"));
    engine->health = std::vector{HealthItem::processor(30), HealthItem::disk(1'000'000)};
    EXPECT_TRUE(isShown(engine->health().back().value) && !isShown("Mesure en cours…"));
    screenshot(window.get(), "window-health");
}

TEST_F(MainWindow, TheSummarySheetShowsTheLastLiveAndClosesForGood)
{
    open();
    const auto summary = [](qint64 messages) {
        const QDateTime start = QDateTime::currentDateTime();
        return LiveSummary{.started = start,
            .ended = start.addSecs(90),
            .platforms = {Platform::twitch},
            .chatMessages = {{Platform::twitch, messages}},
            .onAir = {Platform::twitch}};
    };
    engine->liveSummary = summary(3);
    ASSERT_TRUE(isShown("3 messages"));
    // Another live, run from the remote while the sheet is still open.
    engine->liveSummary = summary(7);
    EXPECT_TRUE(isShown("7 messages") && !isShown("3 messages"));
    screenshot(find("Bilan du live")->window(), "summary-sheet");
    click("Fermer");
    EXPECT_TRUE(waitUntil([&] { return !engine->liveSummary() && !isShown("7 messages"); }));
}

TEST_F(MainWindow, AsksTheEnginesQuestionsEvenOnceClosed)
{
    open();
    bool isClosed = false;
    window->onClose = [&] { isClosed = true; };
    window->close();
    ASSERT_TRUE(waitUntil([&] { return isClosed; }));

    int answer = -1;
    engine->dialogs->ask({"Quitter ?", "Le live s'arrêtera.", {"Quitter", "Rester"}}, [&](int button) { answer = button; });
    ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() != nullptr; }));
    press("Esc");
    EXPECT_EQ(answer, 1);
}

TEST_F(MainWindow, FoldedChatCountsWhatArrives)
{
    open();
    EngineInternals::chat(*engine).messages = std::vector<ChatMessage>{{.user = "léa", .text = "avant"}};
    click("Replier le chat*");
    EXPECT_TRUE(UserDefaults::value("chatFolded").toBool());
    QWidget* bar = find("Afficher le chat");
    EngineInternals::chat(*engine).messages.update([](auto& all) {
        all.insert(all.end(), {{.user = "tom", .text = "un"}, {.user = "zoé", .text = "deux"}});
    });
    EXPECT_TRUE(isShown("2", bar) && isShown("zoé : deux", bar));
    screenshot(window.get(), "window-chat-folded");
    click(bar);
    EXPECT_FALSE(UserDefaults::value("chatFolded").toBool());
}

TEST_F(MainWindow, ToolsHintLastsUntilTheirEndIsInView)
{
    constexpr char hint[] = "Suite : Discord, Musique";
    open({}, {1024, 680});
    click(hint);
    EXPECT_TRUE(waitUntil([&] { return !isShown(hint); }));

    // Less room hides the end again, without any scrolling.
    resizeWindow({1024, 740});
    EXPECT_FALSE(isShown(hint));
    resizeWindow({1024, 680});
    EXPECT_TRUE(isShown(hint));
}

TEST_F(MainWindow, OnlyAClickOutsideTheZonesClearsTheSelection)
{
    using namespace ui;
    start();
    const State<bool> isShifted(false);
    const ViewWindow host(
        [&] {
            View zone = keepsSelection(Rectangle(Theme::ok).size(50, 50).name("zone"), *engine, "elements");
            return deselectsOnClickElsewhere(
                Column(0, {When(isShifted, [] { return Rectangle(Theme::warn).size(50, 50).name("outside"); }), Row(0, {zone})}),
                *engine);
        },
        {200, 200});
    engine->selection = EditorSelection::captions();
    isShifted.set(true);
    click("zone");
    EXPECT_TRUE(engine->selection());
    click("outside");
    EXPECT_FALSE(engine->selection());
}

} // namespace
} // namespace vellmore::test
