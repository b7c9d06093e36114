// Banners, tips, and the twenty actions that reach the studio from hot keys and remote controls. Main thread.
#include "engine/StudioEngine.h"

#include "platform/desktop/SystemSound.h"

namespace vellmore {

void StudioEngine::showBanner(const QString& text, bool sound, std::optional<BannerAction> action, double seconds)
{
    banner = text;
    bannerAction = std::move(action);
    if (sound)
        desktop::playSound(desktop::SystemSound::basso);
    m_bannerWork = scheduler.after(seconds, [this] { setBanner({}); });
}

void StudioEngine::setBanner(std::optional<QString> text)
{
    banner = std::move(text);
    if (!banner())
        bannerAction = std::nullopt;
}

std::optional<Tip> StudioEngine::currentTip() const
{
    if (!settings().onboardingDone || showOnboarding() || showProblemReport() || isLive())
        return std::nullopt;
    return firstUnseenTip(settings().seenTips);
}

void StudioEngine::dismissTip(Tip tip, bool all)
{
    const QStringList seen = all ? allTipsSeen() : withTipSeen(settings().seenTips, tip);
    if (seen != settings().seenTips)
        updateSettings([&](AppSettings& record) { record.seenTips = seen; });
}

void StudioEngine::perform(StudioAction action)
{
    switch (action) {
    case StudioAction::discordMic: return toggleDiscordMic();
    case StudioAction::micEverywhere: return toggleMicEverywhere();
    case StudioAction::muteLive: return setAudioMuted(!audioMuted());
    case StudioAction::replay: return saveReplay();
    case StudioAction::record: return toggleRecording();
    case StudioAction::fullscreen: return toggleFullscreen();
    case StudioAction::remote: return updateSettings([](AppSettings& s) { s.floatingRemote = !s.floatingRemote; });
    case StudioAction::scoreHome: return changeScore(true, 1);
    case StudioAction::scoreAway: return changeScore(false, 1);
    case StudioAction::scoreReset: return updateSettings([](AppSettings& s) { s.match.homeScore = s.match.awayScore = 0; });
    case StudioAction::toggleLive:
        if (const auto problem = toggleLiveRemotely())
            showBanner(*problem, true);
        return;
    default:
        const std::vector<StudioScene> scenes = scenesIn(liveScene().group);
        if (const auto number = sceneNumber(action); number && *number <= std::ssize(scenes))
            selectScene(scenes[*number - 1].id);
    }
}

} // namespace vellmore
