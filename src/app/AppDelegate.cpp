#include "app/AppDelegate.h"

#include "base/Text.h"
#include "engine/Dialogs.h"
#include "recording/VirtualCamera.h"
#include "ui/help/Help.h"

#include <QCoreApplication>

namespace vellmore {
namespace {

// Lets the window settle before an alert covers it.
constexpr double crashOfferDelaySeconds = 2;

// On a thread of its own, since what hangs may be the main thread, waiting for a disk or a device.
void endProcessAfter(std::chrono::seconds patience)
{
    std::thread([patience] {
        std::this_thread::sleep_for(patience);
        std::_Exit(EXIT_FAILURE);
    }).detach();
}

} // namespace

AppDelegate::AppDelegate()
{
    m_mainWindow.onClose = [this] { mainWindowClosed(); };
    m_mainWindow.onQuit = [this] { quit(); };
    showMainWindow();
    m_crashOffer = m_engine.scheduler.after(crashOfferDelaySeconds, [this] { ui::offerAfterCrash(m_engine); });
    activateCameraProgram();
}

void AppDelegate::activateCameraProgram()
{
    CameraExtensionInstaller& installer = CameraExtensionInstaller::shared();
    if (!installer.isBundled())
        return;
    const auto isRunning = [] { return VirtualCamera::deviceName() == VirtualCamera::ownDeviceName; };
    if (isRunning())
        installer.activate();
    else
        m_cameraCheck = m_engine.scheduler.after(3, [&installer, isRunning] {
            if (isRunning())
                installer.activate();
        });
}

void AppDelegate::showMainWindow()
{
    if (!m_isTerminating)
        m_mainWindow.bringToFront();
}

void AppDelegate::mainWindowClosed()
{
    if (isBusy())
        m_floatingWindows.standInForMainWindow();
    else
        terminate();
}

void AppDelegate::quit()
{
    if (!isBusy())
        return terminate();
    const Dialogs::Question question{L(m_engine.isLive() ? "Tu es en live" : "Un enregistrement est en cours"),
        L("Quitter arrête le live et finalise l'enregistrement."), {L("Quitter"), L("Annuler")}};
    m_engine.dialogs->ask(question, [this](int button) {
        if (button == 0)
            terminate();
    });
}

void AppDelegate::terminate()
{
    if (std::exchange(m_isTerminating, true))
        return;
    endProcessAfter(std::chrono::seconds(20));
    m_mainWindow.hide();
    m_engine.shutdown([] { postToMain([] { QCoreApplication::exit(); }); });
}

} // namespace vellmore
