// Other people's voices: the call guest, the crowd and the voice chat. Main thread.
#include "engine/StudioEngine.h"

#include "audio/AppNames.h"
#include "audio/VoiceChatMute.h"

namespace vellmore {
namespace {

constexpr double discordWarmupInterval = 10;

} // namespace

const QString StudioEngine::discordBundleID = "com.hnc.Discord";
const QStringList StudioEngine::callApps = {"com.apple.FaceTime", "net.whatsapp.WhatsApp", "desktop.WhatsApp", discordBundleID,
    "us.zoom.xos", "com.microsoft.teams2", "com.skype.skype", "com.facebook.archon"};
const QStringList StudioEngine::crowdApps = {
    defaultCrowdApp, "com.google.Chrome", "org.mozilla.firefox", "org.chromium.Chromium"};

QString StudioEngine::guestAppName() const
{
    return settings().guestApp ? AppNames::name(*settings().guestApp) : QString();
}

QString StudioEngine::crowdAppName() const
{
    return AppNames::name(settings().crowdApp);
}

void StudioEngine::addGuest(const QString& app)
{
    updateSettings([&](AppSettings& record) { record.guestApp = app; });
    editFormat([](SceneFormat& content) { content.showGuest = true; });
    selection = EditorSelection::guest();
}

void StudioEngine::removeGuest()
{
    updateSettings([](AppSettings& record) {
        record.guestApp.reset();
        for (StudioScene& scene : record.scenes)
            scene[CanvasFormat::horizontal].showGuest = scene[CanvasFormat::vertical].showGuest = false;
    });
    if (selection() == EditorSelection::guest())
        selection = std::nullopt;
}

void StudioEngine::setDiscordVoice(bool on)
{
    // As a guest as well, its sound would be heard twice.
    if (on && settings().guestApp == discordBundleID)
        removeGuest();
    if (on && !applications::findRunning(discordBundleID))
        applications::launch(discordBundleID);
    updateSettings([on](AppSettings& record) {
        record.floatingMute = record.floatingMute || on;
        record.discordVoice = on;
    });
}

bool StudioEngine::discordMicMuted() const
{
    return m_discordMute->isMuted();
}

std::optional<QString> StudioEngine::discordMicProblem() const
{
    return m_discordMute->problem();
}

bool StudioEngine::discordNeedsAccessibility() const
{
    return m_discordMute->needsAccessibility();
}

void StudioEngine::toggleDiscordMic()
{
    m_discordMute->press(VoiceChatMute::Request::toggle);
}

void StudioEngine::toggleMicEverywhere()
{
    const bool muted = !micEverywhereMuted();
    micEverywhereMuted = muted;
    setMicMuted(muted);
    if (!muted && std::exchange(m_mutedDiscordForMic, false)) {
        m_discordMute->press(VoiceChatMute::Request::unmute);
    } else if (muted && applications::findRunning(discordBundleID)) {
        // Only a microphone that we have closed is opened again, also when the user comes back before the press is through.
        m_discordMute->press(VoiceChatMute::Request::mute, [this](bool pressed) {
            if (pressed && micMuted())
                m_mutedDiscordForMic = true;
            else if (pressed)
                m_discordMute->press(VoiceChatMute::Request::unmute);
        });
    }
}

// Linux grants this to no application in particular: it is one switch of the desktop, which the user asks us to turn on.
void StudioEngine::openAccessibilitySettings()
{
    m_discordMute->enableAccessibility();
}

void StudioEngine::startDiscordWarmup()
{
    const auto warmUp = [this] {
        // Being read costs the other application some speed, so only for a user who has these buttons on screen.
        if ((settings().discordVoice || settings().floatingMute) && AppNames::isRunning(discordBundleID))
            m_discordMute->warmUp();
    };
    m_discordWarmTimer = scheduler.every(discordWarmupInterval, warmUp);
    m_lifetime.post(warmUp);
}

} // namespace vellmore
