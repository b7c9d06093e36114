// The virtual camera menu's entries for the microphone, in the real window over a real PipeWire.
#include "recording/VirtualMic.h"
#include "support/ui/WindowFixture.h"
#include "ui/kit/Kit.h"
#include "ui/main-window/TopBar.h"

namespace vellmore::test {
namespace {

class VirtualMicMenu : public WindowFixture {
protected:
    void openMenu(bool ownCameraPresent = false)
    {
        ui::showMenu(window.get(), window->mapToGlobal(QPoint(900, 60)), [this, ownCameraPresent](ui::Menu& menu) {
            ui::virtualMicItem(menu, *engine);
            ui::uninstallVirtualDevicesItem(menu, *engine, ownCameraPresent);
        });
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    }

    [[nodiscard]] bool alertShows(const QString& text)
    {
        return waitUntil([&] {
            runFor(0.02);
            clock.advance(0.1);
            return engine->alert() == text && ui::frontWindow() != window.get();
        });
    }
};

TEST_F(VirtualMicMenu, InstallsThenOffersTheRemoval)
{
    open();
    openMenu();
    EXPECT_EQ(menuTitles(), QStringList{"Installer le micro « Vellmore Live Audio »…"});
    closeMenus();
    openMenu(true);
    EXPECT_EQ(menuTitles(),
        QStringList({"Installer le micro « Vellmore Live Audio »…", "-", "Désinstaller la caméra et le micro Vellmore…"}))
        << "the studio's own camera alone offers the removal";
    screenshot(QApplication::activePopupWidget(), "virtual-mic-menu-install");

    choose("Installer le micro « Vellmore Live Audio »…");
    ASSERT_TRUE(waitUntil([&] { return ui::frontWindow() != window.get(); }));
    screenshot(ui::frontWindow(), "virtual-mic-install-question");
    press("Return");
    ASSERT_TRUE(alertShows("Micro « Vellmore Live Audio » installé. Dans TikTok LIVE Studio, choisis-le comme micro : il "
                           "reçoit le son de ton live, ton logiciel de musique et ses effets compris."));
    screenshot(ui::frontWindow(), "virtual-mic-installed");
    press("Return");
    ASSERT_TRUE(waitUntil([&] { return !engine->alert(); }));
    EXPECT_TRUE(VirtualMic::isInstalled());

    openMenu();
    EXPECT_EQ(menuTitles(),
        QStringList({"[Son du live : micro « Vellmore Live Audio »]", "-", "Désinstaller la caméra et le micro Vellmore…"}));
    screenshot(QApplication::activePopupWidget(), "virtual-mic-menu-installed");
    choose("Désinstaller la caméra et le micro Vellmore…");
    ASSERT_TRUE(waitUntil([&] { return ui::frontWindow() != window.get(); }));
    screenshot(ui::frontWindow(), "virtual-mic-uninstall-question");
    press("Return");
    ASSERT_TRUE(alertShows("Caméra et micro Vellmore retirés de cet ordinateur."));
    press("Return");
    EXPECT_FALSE(VirtualMic::isInstalled());
}

} // namespace
} // namespace vellmore::test
