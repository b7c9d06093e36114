// Hot keys on a real X server, typed by xdotool while another window has the focus.
#include "model/AppSettings.h"
#include "platform/desktop/GlobalKeys.h"
#include "remote/GlobalHotkeys.h"
#include "remote/KeyboardLayout.h"
#include "support/BusService.h"

#include <QDBusArgument>
#include <QDBusObjectPath>

using namespace vellmore;
using namespace vellmore::test;

namespace {

// X key codes, which xdotool takes as positions.
const QString row1 = "10", row2 = "11", usM = "58", frenchM = "47";

/// The game: a window that has the focus and notes the combinations that reach it.
struct FrontWindow : QWidget {
    void keyPressEvent(QKeyEvent* event) override
    {
        if (const auto combo = comboOf(*event))
            seen.push_back(*combo);
    }
    std::vector<HotkeyCombo> seen;
};

struct Hotkeys : testing::Test {
    void SetUp() override
    {
        press("65"); // The virtual keyboard comes with a layout of its own, which its first key installs.
        run("setxkbmap", {"us"});
        front.show();
        front.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return front.isActiveWindow(); }));
    }

    static void press(const QString& keys) { run("xdotool", {"key", keys}); }
    static void pressWithSuperAlt(const QString& key) { press("133+64+" + key); }

    /// What has been done, once a last key has gone all the way through.
    QStringList doneSoFar()
    {
        pressWithSuperAlt("18");
        EXPECT_TRUE(waitUntil([&] { return done.removeOne("scene9"); }));
        return std::exchange(done, {});
    }

    AppSettings settings;
    QStringList done;
    FrontWindow front;
    GlobalHotkeys hotkeys{{.hotkey = [this](StudioAction action) { return hotkey(settings, action); },
        .perform = [this](StudioAction action) { done << rawValue(action); }}};
};

constexpr std::uint32_t superAlt = HotkeyCombo::control | HotkeyCombo::option;

} // namespace

TEST_F(Hotkeys, AKeyActsOnceWhateverTheLocksAndHoweverLongItIsHeld)
{
    hotkeys.start();
    for (const char* lock : {"66", "77", "66", "77"}) {
        press(lock);
        pressWithSuperAlt(usM);
        EXPECT_EQ(doneSoFar(), QStringList{"muteLive"});
    }
    run("xdotool", {"keydown", "133+64+" + row1, "sleep", "1.2", "keyup", row1, "keyup", "133+64"});
    EXPECT_EQ(doneSoFar(), QStringList{"scene1"});
    EXPECT_TRUE(front.seen.empty());
}

TEST_F(Hotkeys, DigitsGoByPositionAndLettersFollowTheLayout)
{
    hotkeys.start();
    run("setxkbmap", {"fr"});
    ASSERT_TRUE(waitUntil([&] {
        pressWithSuperAlt(frenchM);
        return doneSoFar().contains("muteLive");
    }));
    pressWithSuperAlt(usM);
    pressWithSuperAlt(row2);
    EXPECT_EQ(doneSoFar(), QStringList{"scene2"});

    EXPECT_EQ(display(*defaultCombo(StudioAction::muteLive)), "Super+Alt+M");
    EXPECT_EQ(display(*defaultCombo(StudioAction::scene2)), "Super+Alt+2");
    EXPECT_EQ(display({0, HotkeyCombo::command | HotkeyCombo::shift}), "Ctrl+Maj+Q");
    EXPECT_EQ(display({33, 0}), "?") << "a dead key";
    EXPECT_EQ(display({1 << 20, 0}), "?");
    run("setxkbmap", {"ru"});
    EXPECT_EQ(defaultCombo(StudioAction::discordMic), std::nullopt);
}

TEST_F(Hotkeys, KeysThatArePausedOrSwitchedOffGoToTheWindowInFront)
{
    settings.hotkeys["record"] = {40, HotkeyCombo::command | HotkeyCombo::shift};
    hotkeys.start();
    hotkeys.setPaused(true);
    press("37+50+45");
    ASSERT_TRUE(waitUntil([&] { return !front.seen.empty(); }));
    hotkeys.setPaused(false);
    settings.hotkeysOff << "scene1";
    hotkeys.reload();
    pressWithSuperAlt(row1);
    press("37+50+45");
    EXPECT_EQ(doneSoFar(), QStringList{"record"});
    ASSERT_TRUE(waitUntil([&] { return front.seen.size() >= 2; }));
    EXPECT_EQ(front.seen, (std::vector<HotkeyCombo>{settings.hotkeys["record"], {18, superAlt}}));
}

TEST_F(Hotkeys, ACombinationThatAnotherProgramHoldsDoesNotStopTheRest)
{
    const auto other = desktop::GlobalKeys::createForX11({.onPressed = [](const QString&) {}, .onLayoutChanged = {}});
    other->bind({{"theirs", "", *KeyboardLayout::chord({18, superAlt})}});
    settings.hotkeys["record"] = {70'000, superAlt};
    hotkeys.start();
    pressWithSuperAlt(row1);
    pressWithSuperAlt(row2);
    EXPECT_EQ(doneSoFar(), QStringList{"scene2"});
}

TEST_F(Hotkeys, OnWaylandThePortalBindsThem)
{
    const QString portalPath = "/org/freedesktop/portal/desktop";
    const QString session = portalPath + "/session/1/one";
    BusService portal("org.freedesktop.portal.Desktop");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    hotkeys.start();
    qunsetenv("WAYLAND_DISPLAY");

    portal.grant(portal.take("CreateSession"), {{"session_handle", session}});
    const QDBusMessage binding = portal.take("BindShortcuts");
    EXPECT_EQ(binding.signature(), "oa(sa{sv})sa{sv}");
    const auto shortcuts = qdbus_cast<QList<std::pair<QString, QVariantMap>>>(binding.arguments()[1]);
    ASSERT_EQ(shortcuts.size(), 15);
    EXPECT_EQ(shortcuts[11].second["preferred_trigger"].toString(), "LOGO+ALT+m");

    portal.emitSignal(portalPath, "org.freedesktop.portal.GlobalShortcuts", "Activated",
        {QVariant::fromValue(QDBusObjectPath(session)), shortcuts[11].first, 0ULL, QVariantMap()});
    EXPECT_TRUE(waitUntil([&] { return done == QStringList{"muteLive"}; }));
    hotkeys.setPaused(true);
    EXPECT_TRUE(waitUntil([&] { return portal.take("Close").path() == session; }));
}

TEST_F(Hotkeys, OnWaylandWithoutThePortalTheXServerStillServes)
{
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    hotkeys.start();
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_TRUE(waitUntil([&] {
        pressWithSuperAlt(row1);
        return done.contains("scene1");
    }));
}
