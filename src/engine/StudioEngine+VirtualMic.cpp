// The virtual microphone: installing and removing its driver, and feeding it while the virtual camera runs. Main thread.
#include "engine/StudioEngine.h"

#include "audio/AppNames.h"
#include "audio/AudioDriverInstaller.h"
#include "base/Text.h"
#include "engine/Dialogs.h"
#include "recording/CameraExtensionInstaller.h"
#include "recording/VirtualMic.h"

namespace vellmore {
namespace {

constexpr double micCheckInterval = 10;
// After an installation, the time for every program to see the new device.
constexpr double micSettleDelay = 3;
// The program that the vertical virtual camera is meant for, which ought to take its sound from the microphone too.
const QString verticalStudioID = QStringLiteral("com.tiktok.livestudio.desktop");

} // namespace

void StudioEngine::startVirtualMicrophone()
{
    virtualMic->start();
    m_micCheckWarned = false;
    m_micCheckTimer = scheduler.every(micCheckInterval, [this] { checkVirtualMicIsHeard(); });
}

void StudioEngine::stopVirtualMicrophone()
{
    virtualMic->stop();
    m_micCheckTimer.cancel();
}

void StudioEngine::checkVirtualMicIsHeard()
{
    if (m_micCheckWarned || !VirtualMic::isInstalled() || !AppNames::isRunning(verticalStudioID) || VirtualMic::isBeingRead())
        return;
    m_micCheckWarned = true;
    alert = L("TikTok LIVE Studio n'écoute pas le micro « Vellmore Live Audio » : choisis-le comme micro dans TikTok pour "
              "qu'on entende Logic et tes effets.");
}

void StudioEngine::confirmOutsideLive(const QString& refusal, const Dialogs::Question& question, std::function<void()> action)
{
    if (isLive() || isRecording()) {
        alert = refusal;
        return;
    }
    dialogs->ask(question, m_lifetime.guard([action = std::move(action)](int button) {
        if (button == 0)
            action();
    }));
}

void StudioEngine::installVirtualMic()
{
    const Dialogs::Question question{.message = L("Installer le micro « Vellmore Live Audio » ?"),
        .informativeText = L("Le Mac va demander ton mot de passe. Le son du Mac (Logic, ta carte son) se coupe une seconde "
                             "pendant l'installation."),
        .buttons = {L("Installer"), L("Annuler")}};
    confirmOutsideLive(L("Installe le micro virtuel hors live : le son du Mac se coupe une seconde."), question, [this] {
        AudioDriverInstaller::install(m_lifetime.guard([this](const std::optional<QString>& error) {
            if (error) {
                alert = *error;
                return;
            }
            m_micInstalled = scheduler.after(micSettleDelay, [this] {
                if (isVirtualCameraOn()) {
                    virtualMic->stop();
                    virtualMic->start();
                }
                alert = VirtualMic::isInstalled()
                    ? L("Micro « Vellmore Live Audio » installé. Dans TikTok LIVE Studio, choisis-le comme micro : il "
                        "reçoit le son de ton live, Logic et ses effets compris.")
                    : L("Le micro virtuel est installé mais pas encore visible : redémarre le Mac une fois.");
            });
        }),
            scheduler);
    });
}

void StudioEngine::uninstallVirtualDevices()
{
    const Dialogs::Question question{.message = L("Désinstaller la caméra et le micro Vellmore ?"),
        .informativeText = L("« Vellmore Live Camera » et « Vellmore Live Audio » seront retirés du Mac. Le Mac peut demander "
                             "ton mot de passe, et le son se coupe une seconde. Tu pourras les réinstaller depuis ce menu."),
        .buttons = {L("Désinstaller"), L("Annuler")}};
    confirmOutsideLive(L("Désinstalle la caméra et le micro hors live : le son du Mac se coupe une seconde."), question, [this] {
        if (isVirtualCameraOn())
            setVirtualCamera(false);
        AudioDriverInstaller::uninstall(m_lifetime.guard([this](const std::optional<QString>& error) {
            if (error) {
                alert = *error; // the camera stays
                return;
            }
            // Its entry goes even when its program does not run, or it would come back at the next login.
            CameraExtensionInstaller& camera = CameraExtensionInstaller::shared();
            if (camera.isPending()) {
                alert = L("Micro Vellmore retiré. La caméra démarre ou s'arrête encore : recommence dans quelques secondes "
                          "pour la retirer.");
                return;
            }
            camera.onStatus = m_lifetime.guard([this](const std::optional<QString>& text) {
                alert = text.value_or(L("Caméra et micro Vellmore retirés du Mac."));
            });
            camera.deactivate();
        }),
            scheduler);
    });
}

} // namespace vellmore
