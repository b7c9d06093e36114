// Taking the studio on air and back, resuming a live after a crash, and the stream keys. Main thread.
#include "engine/StudioEngine.h"

#include "accounts/Keychain.h"
#include "audio/AudioCapture.h"
#include "audio/Levels.h"
#include "base/Text.h"
#include "base/UserDefaults.h"
#include "live/GoLiveChecks.h"

namespace vellmore {
namespace {

constexpr int loudnessReadingsNeeded = 8;
constexpr double resumeBannerDelay = 1;
// Long enough for the cameras and the sound to be back.
constexpr double resumeDelay = 7;
constexpr double reusedKeyBannerSeconds = 12;

void editDestination(AppSettings& record, Platform platform, const std::function<void(DestinationConfig&)>& edit)
{
    const auto found = std::ranges::find(record.destinations, platform, &DestinationConfig::platform);
    if (found != record.destinations.end())
        edit(*found);
}

} // namespace

void StudioEngine::requestLive()
{
    if (isLive())
        return stopLive();
    whenKeysKnown([this] {
        if (isLive())
            return;
        if (const auto problem = liveConfigurationProblem())
            alert = problem;
        else
            showGoLiveConfirm = true;
    });
}

std::optional<QString> StudioEngine::toggleLiveRemotely()
{
    if (isLive()) {
        stopLive();
        return std::nullopt;
    }
    const auto waiting = std::make_shared<bool>(true); // the caller waits for the answer
    const auto refusal = std::make_shared<std::optional<QString>>();
    whenKeysKnown([this, waiting, refusal] {
        if (isLive())
            return;
        if (const auto problem = liveConfigurationProblem(); !problem)
            goLive();
        else if (*waiting)
            *refusal = problem;
        else
            showBanner(*problem, true); // whoever asked has had their answer
    });
    *waiting = false;
    return *refusal;
}

void StudioEngine::whenKeysKnown(std::function<void()> then)
{
    // The keyring may have been unlocked since; if not, now is the time to ask for its password again.
    Keychain::allowPrompt();
    refreshKeys();
    if (keysPending())
        m_waitingForKeys.push_back(std::move(then));
    else
        then();
}

std::optional<QString> StudioEngine::liveConfigurationProblem()
{
    refreshKeys();
    const auto problem = findConfigurationProblem(settings().destinations, platformsWithKey());
    if (!problem || std::ranges::none_of(settings().destinations, &DestinationConfig::enabled))
        return problem;
    // Typing the keys again would not help when it is the keyring that keeps them back.
    const Failure keyringProblem = Keychain::problem();
    return keyringProblem ? *problem + '\n' + *keyringProblem : *problem;
}

QStringList StudioEngine::goLiveWarnings() const
{
    return findGoLiveWarnings({.averageLUFS = vellmore::averageLUFS(m_loudnessHistory, loudnessReadingsNeeded),
        .audioProblem = audioOK() ? std::nullopt : std::optional(audioStatus()),
        .levels = levels(),
        .dawName = AudioCapture::dawName(),
        .audioMuted = audioMuted(),
        .logicMuted = logicMuted(),
        .micMuted = micMuted() && settings().micSource,
        .cameraHidden = cameraHidden(),
        .cameraFailed = cameraError().has_value(),
        .screensOnAir = settings().screenSources({settings().activeScene()}),
        .screenStatuses = screenStatuses()});
}

void StudioEngine::goLive()
{
    showGoLiveConfirm = false;
    if (isLive())
        return;
    if (Keychain::isReading())
        return whenKeysKnown([this] { goLive(); });
    m_resumeBanner.cancel();
    m_resume.cancel();
    applyChannelInfo();
    warnIfInstagramKeyReused();
    startSessions();
    isLive = true;
    stayAwake();
    liveStartedAt = scheduler.date();
    openLiveSummary();
    LiveRecovery::liveStarted(settings().activeScene().id, std::exchange(m_resumedMarker, {}), scheduler.date());
    if (settings().recordWithLive && !isRecording()) {
        startRecording();
        m_recordingStartedByLive = isRecording();
    }
}

void StudioEngine::startSessions()
{
    m_sessionReports.renew(); // the streams of the last live may still be closing
    std::vector<std::shared_ptr<StreamSession>> sessions;
    for (const DestinationConfig& destination : settings().destinations) {
        if (!destination.enabled)
            continue;
        const Platform platform = destination.platform;
        const auto session = std::make_shared<StreamSession>(destination, Keychain::streamKey(platform), outputFPS());
        session->onState =
            m_sessionReports.onMain([=, this](const StreamSession::State& state) { sessionChanged(platform, state); });
        sessions.push_back(session);
    }
    destinationStates = std::map<Platform, StreamSession::State>();
    destinationStats = std::map<Platform, StreamSession::Stats>();
    shared->update([&](Shared::State& state) { state.sessions = sessions; });
    for (const auto& session : sessions)
        session->start();
}

void StudioEngine::sessionChanged(Platform platform, const StreamSession::State& state)
{
    const auto known = destinationStates().find(platform);
    const auto notice =
        noticeFor(platform, known == destinationStates().end() ? std::nullopt : std::optional(known->second), state);
    destinationStates.update([&](auto& states) { states[platform] = state; });
    if (m_currentSummary)
        m_currentSummary->note(platform, state.kind == StreamSession::State::Kind::live, state.text);
    if (!notice || !isLive())
        return;
    if (notice->isLoss && m_currentSummary)
        ++m_currentSummary->reconnections;
    showBanner(notice->text, notice->sound);
}

void StudioEngine::stopLive()
{
    std::vector<std::shared_ptr<StreamSession>> sessions;
    shared->update([&](Shared::State& state) { sessions.swap(state.sessions); });
    isLive = false;
    stayAwake();
    LiveRecovery::liveEnded();
    liveStartedAt = std::nullopt;
    closeLiveSummary();
    destinationStats = std::map<Platform, StreamSession::Stats>();
    if (m_recordingStartedByLive && isRecording())
        stopRecording();
    m_recordingStartedByLive = false;
    for (const auto& session : sessions) {
        m_closingSessions.push_back(session);
        session->stop(m_lifetime.onMain([this, closed = session.get()] { sessionClosed(closed); }));
    }
}

void StudioEngine::sessionClosed(const StreamSession* session)
{
    std::erase_if(m_closingSessions, [&](const auto& closing) { return closing.get() == session; });
    if (m_closingSessions.empty() && m_onSessionsClosed)
        std::exchange(m_onSessionsClosed, {})();
}

void StudioEngine::endLiveForQuit(std::function<void()> closed)
{
    // A live that only waits to be resumed ends too, or a later launch would go on air unasked.
    m_resumeBanner.cancel();
    m_resume.cancel();
    if (std::exchange(m_resumedMarker, {}) || isLive())
        stopLive();
    if (m_closingSessions.empty())
        closed();
    else
        m_onSessionsClosed = std::move(closed);
}

void StudioEngine::refreshStats()
{
    std::map<Platform, StreamSession::Stats> all;
    for (const auto& session : shared->snapshot().sessions) {
        if (const auto stats = session->stats())
            all[session->platform()] = *stats;
    }
    destinationStats = all;
    if (!m_currentSummary)
        return;
    for (const auto& [platform, stats] : all)
        m_currentSummary->sample(platform, stats.kbps, stats.dropped);
}

void StudioEngine::resumeInterruptedLive()
{
    m_resumedMarker = LiveRecovery::pendingResume(scheduler.date());
    if (!m_resumedMarker)
        return;
    const Uuid sceneID = m_resumedMarker->sceneID;
    if (std::ranges::count(settings().scenes, sceneID, &StudioScene::id) > 0)
        updateSettings([&](AppSettings& record) { record.activeSceneID = sceneID; });
    m_resumeBanner = scheduler.after(resumeBannerDelay,
        [this] { showBanner(L("Vellmore Live a redémarré après un problème : reprise du live dans quelques secondes…"), true); });
    m_resume = scheduler.after(resumeDelay, [this] { goLive(); });
}

void StudioEngine::watchKeys()
{
    Keychain::onSettled(m_lifetime.onMain([this] { keysSettled(); }));
    refreshKeys();
}

void StudioEngine::keysSettled()
{
    refreshKeys();
    configureAccounts();
    if (!keysPending()) {
        for (const auto& then : std::exchange(m_waitingForKeys, {}))
            then();
    }
}

void StudioEngine::refreshKeys()
{
    const bool pending = Keychain::isReading();
    std::set<Platform> platforms;
    for (const Platform platform : allCases<Platform>()) {
        if (!Keychain::streamKey(platform).isEmpty())
            platforms.insert(platform);
    }
    platformsWithKey = platforms;
    keysPending = pending;
}

void StudioEngine::storeStreamKey(const QString& key, Platform platform)
{
    if (const Failure failure = Keychain::setStreamKey(key, platform))
        alert = failure;
    refreshKeys();
}

void StudioEngine::applyTwitchKey(const QString& key, bool switchOn)
{
    storeStreamKey(key, Platform::twitch);
    updateSettings([&](AppSettings& record) {
        editDestination(record, Platform::twitch, [&](DestinationConfig& twitch) {
            if (twitch.server.isEmpty())
                twitch.server = defaultServer(Platform::twitch);
            if (switchOn)
                twitch.enabled = true;
        });
    });
}

void StudioEngine::applyYouTubeKey(const QString& key, const QString& server)
{
    storeStreamKey(key, Platform::youtube);
    updateSettings([&](AppSettings& record) {
        editDestination(record, Platform::youtube, [&](DestinationConfig& youtube) { youtube.server = server; });
    });
}

void StudioEngine::warnIfInstagramKeyReused()
{
    const bool toInstagram = std::ranges::any_of(settings().destinations,
        [](const DestinationConfig& destination) { return destination.platform == Platform::instagram && destination.enabled; });
    const QString key = toInstagram ? Keychain::streamKey(Platform::instagram) : QString();
    if (key.isEmpty())
        return;
    const QString defaultsKey = "lastInstagramKeyHash";
    if (UserDefaults::value(defaultsKey).toString() == keyFingerprint(key)) {
        showBanner(L("Instagram : c'est la clé de ton dernier live. Instagram en donne une nouvelle à chaque fois "
                     "(instagram.com → Créer → Live)."),
            true, {}, reusedKeyBannerSeconds);
    }
    UserDefaults::setValue(defaultsKey, keyFingerprint(key));
}

} // namespace vellmore
