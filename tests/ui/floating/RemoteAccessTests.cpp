// The studio from outside its window: hot keys, the full-screen program, the phone's address and screen sharing.
#include "FloatingFixture.h"
#include "platform/net/Http.h"
#include "remote/RemoteAPI.h"
#include "remote/RemoteControl.h"
#include "support/EngineInternals.h"
#include "ui/floating/FullscreenProgram.h"
#include "ui/floating/PhoneRemoteSection.h"
#include "ui/floating/RemoteControlButton.h"
#include "ui/kit/Kit.h"

#include <QClipboard>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

using namespace vellmore;
using namespace vellmore::test;
using namespace vellmore::ui;

namespace {

using RemoteAccess = FloatingFixture;

net::HttpResponse get(const QString& address)
{
    std::optional<net::HttpResponse> response;
    const net::HttpCall call({.url = QUrl(address)}, [&](net::HttpResponse answer) { response = std::move(answer); });
    EXPECT_TRUE(waitUntil([&] { return response.has_value(); }));
    return response.value_or(net::HttpResponse());
}

/// Gives the test's own network an interface that counts as a wired one.
void joinLocalNetwork()
{
    run("/bin/sh",
        {"-c",
            "ip link set lo down && ip link set lo name eth0 up && ip address flush eth0 && ip address add 192.168.1.20/24 dev "
            "eth0"});
}

} // namespace

TEST_F(RemoteAccess, HotKeysFollowTheSettingsWithAGameInFront)
{
    open({});
    startGame();
    xdotool("key super+alt+m");
    EXPECT_TRUE(waitUntil([&] { return engine->audioMuted(); }));

    engine->updateSettings([](AppSettings& settings) {
        settings.hotkeys["scoreHome"] = {.keyCode = 46, .modifiers = HotkeyCombo::control | HotkeyCombo::option};
        settings.hotkeysOff << "muteLive";
    });
    xdotool("key super+alt+m");
    EXPECT_TRUE(waitUntil([&] { return settings().match.homeScore == 1; }));
    EXPECT_TRUE(engine->audioMuted());
}

TEST_F(RemoteAccess, EveryWayOfClosingTheFullScreenProgramTellsTheEngine)
{
    open({});
    const auto openProgram = [&] {
        engine->toggleFullscreen();
        ASSERT_TRUE(waitUntil([] { return shown<FullscreenProgram>()->isActiveWindow(); }));
        EXPECT_EQ(shown<FullscreenProgram>()->geometry(), QRect(0, 0, 1920, 1080));
    };
    const auto isClosed = [&] {
        return !engine->isFullscreen() && !EngineInternals::snapshot(*engine).fullscreen && !shown<FullscreenProgram>();
    };
    for (const char* way : {"key Escape", "key ctrl+w", "click --repeat 2 --delay 10 1", "key alt+F4"}) {
        openProgram();
        xdotool("key w ctrl+q");
        EXPECT_FALSE(isClosed());
        xdotool(way);
        ASSERT_TRUE(waitUntil(isClosed)) << way;
    }

    openProgram();
    const QString id = QString::number(shown<FullscreenProgram>()->winId());
    EXPECT_TRUE(waitUntil([&] { return run("xprop", {"-id", id, "_NET_WM_DESKTOP"}).contains("4294967295"); }));
    EXPECT_EQ(shown<FullscreenProgram>()->cursor().shape(), Qt::BlankCursor);
    xdotool("mousemove_relative 5 5 click 1");
    EXPECT_EQ(shown<FullscreenProgram>()->cursor().shape(), Qt::ArrowCursor);

    // Escape in another program is that program's; back in the studio, it closes the picture.
    ChildProcess other("stdbuf", {"-oL", "xev", "-name", "Other"});
    xdotool("search --sync --onlyvisible --name ^Other$ windowactivate --sync");
    ASSERT_TRUE(waitUntil([] { return !QApplication::activeWindow(); }));
    xdotool("key Escape");
    EXPECT_TRUE(waitUntil([&] { return other.output().contains("Escape"); }));
    runFor(0.3);
    EXPECT_FALSE(isClosed());
    xdotool("windowactivate --sync " + QString::number(mainWindow.winId()));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &mainWindow; }));
    xdotool("key Escape");
    EXPECT_TRUE(waitUntil(isClosed));
}

TEST_F(RemoteAccess, TheFullScreenProgramTakesTheOtherDisplay)
{
    run("xrandr", {"--setmonitor", "left", "960/250x1080/280+0+0", "screen"});
    run("xrandr", {"--setmonitor", "right", "960/250x1080/280+960+0", "none"});
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    open({});
    engine->toggleFullscreen();
    ASSERT_TRUE(waitUntil([] { return shown<FullscreenProgram>()->isActiveWindow(); }));
    EXPECT_EQ(shown<FullscreenProgram>()->size(), QSize(960, 1080));
    EXPECT_FALSE(shown<FullscreenProgram>()->geometry().intersects(mainWindow.geometry()));
}

TEST_F(RemoteAccess, OnlyARunThatNeverShutDownCountsAsACrash)
{
    start();
    start();
    EXPECT_FALSE(engine->crashedLastTime());
    engine.reset();
    start();
    EXPECT_TRUE(engine->crashedLastTime());
}

TEST_F(RemoteAccess, TheCodeOnScreenLeadsToTheStudio)
{
    open({});
    ViewWindow window([&] { return Form({PhoneRemoteSection(*engine)}); }, {620, 380});
    const QString toggle = "Télécommande sur téléphone (même Wi-Fi)";
    click(toggle);
    EXPECT_TRUE(isShown("L'ordinateur n'est connecté à aucun réseau Wi-Fi ou Ethernet."));
    click(toggle);
    joinLocalNetwork();
    click(toggle);

    const auto scan = [&] {
        settleViews();
        const QString picture = scratchFolder() + "/code.png";
        screenshot(&window, "phone-remote-section").save(picture);
        return QString(run("zbarimg", {"--quiet", "--raw", "--nodbus", picture}).trimmed());
    };
    const QString address = scan();
    EXPECT_EQ(address, "http://192.168.1.20:47801/" + settings().remoteToken + '/');
    EXPECT_EQ(settings().remoteToken.size(), 12);

    EXPECT_EQ(get(address + "scene/2").body, "ok");
    EXPECT_EQ(get(address + "score/away").body, "ok");
    const auto state = nlohmann::json::parse(get(address + "state").body);
    EXPECT_EQ(state["active"], 1);
    EXPECT_EQ(state["scenes"][1], engine->liveScene().name.toStdString());
    EXPECT_EQ(state["score"], "0 – 1");
    EXPECT_EQ(get(address + "live").status, 409);

    engine->updateSettings([](AppSettings& settings) { settings.remoteToken = RemoteAPI::newToken(); });
    EXPECT_EQ(get(address + "state").status, 403);
    EXPECT_EQ(get(scan() + "state").status, 200);
}

TEST(ScreenSharing, TheButtonAndItsPanelFollowTheServiceAndItsViewers)
{
    joinLocalNetwork();
    ViewWindow window([] { return Layers({RemoteControlButton().anchor(Qt::AlignTop | Qt::AlignHCenter)}); }, {420, 380});
    const auto comesToShow = [](const QString& text) { return waitUntil([&] { return isShown(text); }); };
    click("Contrôle à distance : laisse*");
    EXPECT_TRUE(isShown("Désactivé"));
    screenshot(find("Ouvrir les réglages de partage")->window(), "screen-sharing-off");

    QTcpServer sharing;
    ASSERT_TRUE(sharing.listen(QHostAddress::AnyIPv4, 5900));
    ASSERT_TRUE(comesToShow("Prêt"));
    click("Copier");
    EXPECT_TRUE(isShown("Copié ✓"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), RemoteControl::localAddress());

    QTcpSocket colleague;
    colleague.connectToHost("192.168.1.20", 5900);
    ASSERT_TRUE(comesToShow("1 connecté"));
    EXPECT_TRUE(isShown("Quelqu'un contrôle ton ordinateur en ce moment"));
    screenshot(find("Copié ✓")->window(), "screen-sharing-in-use");
}
