// What reaches the studio from outside its window (hot keys, HTTP, floating windows), and its dealings with
// the maker (updates, usage ping). Main thread.
#include "base/Text.h"
#include "engine/Dialogs.h"
#include "engine/SettingsDifference.h"
#include "engine/StudioEngine.h"
#include "remote/GlobalHotkeys.h"
#include "remote/KeyboardLayout.h"
#include "remote/RemoteAPI.h"
#include "remote/SessionGuard.h"
#include "remote/UpdateChecker.h"
#include "remote/UsagePing.h"

namespace vellmore {
namespace {

constexpr double updateOfferSeconds = 60;

RemoteStatus remoteStatus(const StudioEngine& engine)
{
    const AppSettings& settings = engine.settings();
    RemoteStatus status;
    for (const StudioScene& scene : engine.scenesIn(engine.liveScene().group)) {
        if (status.active < 0 && scene.id == settings.activeSceneID)
            status.active = int(status.scenes.size());
        status.scenes << scene.name;
    }
    status.live = engine.isLive();
    status.recording = engine.isRecording();
    status.liveMuted = engine.audioMuted();
    status.discordMuted = engine.discordMicMuted();
    status.micMuted = engine.micEverywhereMuted();
    status.homeScore = settings.match.homeScore;
    status.awayScore = settings.match.awayScore;
    return status;
}

} // namespace

void StudioEngine::createRemoteServices()
{
    m_hotkeys = std::make_shared<GlobalHotkeys>(GlobalHotkeys::Studio{
        .hotkey = [this](StudioAction action) { return hotkey(action); },
        .perform = [this](StudioAction action) { perform(action); },
    });
    m_remote = std::make_shared<RemoteAPI>(RemoteAPI::Studio{
                                               .state = [this] { return remoteStatus(*this); },
                                               .perform = [this](StudioAction action) { perform(action); },
                                               .toggleLive = [this] { return toggleLiveRemotely(); },
                                               .onFailure = [this](const QString& message) { showBanner(message); },
                                           },
        scheduler);
    m_updates = std::make_shared<UpdateChecker>(
        UpdateChecker::Studio{
            .feedURL = [this] { return settings().updateFeedURL; },
            .isLive = [this] { return isLive(); },
            .offer =
                [this](const QString& question, UpdateChecker::Check check, std::function<void()> install) {
                    offerUpdate(question, check == UpdateChecker::Check::onDemand, std::move(install));
                },
            .tell = [this](const QString& message) { alert = message; },
            .onStatus = [this](const QString& message) { showBanner(message); },
        },
        scheduler);
    m_usagePing = std::make_shared<UsagePing>(UsagePing::Studio{
                                                  .isAllowed = [this] { return settings().anonymousStats; },
                                                  .isBusy = [this] { return isLive() || isRecording(); },
                                              },
        scheduler);
}

void StudioEngine::startRemoteServices()
{
    m_hotkeys->start();
    updateRemote();
    crashedLastTime = SessionGuard::start();
    m_updates->start();
    m_usagePing->start();
    updateFloatingMute();
    updateFloatingMusic();
    updateFloatingRemote();
}

void StudioEngine::applyRemoteChanges(const AppSettings& previous)
{
    const SettingsDifference changed{previous, *this};
    if (changed(&AppSettings::hotkeys, &AppSettings::hotkeysOff))
        m_hotkeys->reload();
    if (changed(&AppSettings::remoteAPI, &AppSettings::remoteToken, &AppSettings::phoneRemote))
        updateRemote();
    if (changed(&AppSettings::floatingMute))
        updateFloatingMute();
    if (changed(&AppSettings::floatingRemote, &AppSettings::onboardingDone))
        updateFloatingRemote();
    if (changed(&AppSettings::floatingMusic) || settings().albumTracks.empty() != previous.albumTracks.empty())
        updateFloatingMusic();
}

std::optional<HotkeyCombo> StudioEngine::hotkey(StudioAction action) const
{
    return vellmore::hotkey(settings(), action);
}

void StudioEngine::pauseHotkeys(bool paused)
{
    m_hotkeys->setPaused(paused);
}

QString StudioEngine::remoteAddress() const
{
    return m_remote->baseURL();
}

std::optional<QString> StudioEngine::phoneAddress() const
{
    return m_remote->phoneURL();
}

Failure StudioEngine::remoteProblem() const
{
    return m_remote->localProblem();
}

Failure StudioEngine::phoneProblem() const
{
    return m_remote->phoneProblem();
}

void StudioEngine::checkForUpdates()
{
    m_updates->checkNow();
}

void StudioEngine::updateRemote()
{
    // Storing a token comes back here, as any change of it does.
    if (settings().remoteToken.isEmpty())
        updateSettings([](AppSettings& record) { record.remoteToken = RemoteAPI::newToken(); });
    else
        m_remote->update({.token = settings().remoteToken, .local = settings().remoteAPI, .phone = settings().phoneRemote});
}

void StudioEngine::offerUpdate(const QString& question, bool wasAskedFor, std::function<void()> install)
{
    // A dialog that nobody asked for would take the keyboard from a game or a recording.
    if (!wasAskedFor || !dialogs)
        return showBanner(question, false, BannerAction{L("Installer"), std::move(install)}, updateOfferSeconds);
    dialogs->ask({question, L("Elle sera téléchargée, vérifiée, puis ouverte dans l'installateur du système."),
                     {L("Installer"), L("Plus tard")}},
        [install = std::move(install)](int button) {
            if (button == 0)
                install();
        });
}

void StudioEngine::updateFloatingMute()
{
    showsFloatingMute = settings().floatingMute;
}

void StudioEngine::updateFloatingMusic()
{
    showsFloatingMusic = settings().floatingMusic && !settings().albumTracks.empty();
}

void StudioEngine::updateFloatingRemote()
{
    showsFloatingRemote = settings().floatingRemote && settings().onboardingDone;
}

} // namespace vellmore
