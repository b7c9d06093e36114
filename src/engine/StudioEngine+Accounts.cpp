// Connects the platform accounts to the live: title and category, chat, alerts, and the end-of-live report.
#include "accounts/ChatHub.h"
#include "accounts/KickAccount.h"
#include "accounts/TwitchAccount.h"
#include "accounts/YouTubeAccount.h"
#include "audio/AudioMixer.h"
#include "base/Text.h"
#include "compositor/Compositor.h"
#include "engine/SettingsDifference.h"
#include "engine/StudioEngine.h"
#include "model/PlatformColor.h"

namespace vellmore {
namespace {

constexpr std::size_t overlayLines = 8;

QString kickCategoryName(const QString& name)
{
    for (const QString known : {"Music", "Just Chatting", "Art"}) {
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return known;
    }
    return name;
}

Task<> reportOutcome(Task<QString> update, std::function<void(const QString&)> report)
{
    QString outcome = L("non connecté");
    try {
        outcome = co_await update;
    } catch (const Cancelled&) {
        // By a sign-out; after a newer update, nobody listens any more.
    }
    report(outcome);
}

} // namespace

void StudioEngine::createAccounts()
{
    twitch = std::make_shared<TwitchAccount>(scheduler);
    kick = std::make_shared<KickAccount>(scheduler);
    youtube = std::make_shared<YouTubeAccount>(scheduler);
    chat = std::make_shared<ChatHub>(scheduler);
}

void StudioEngine::startAccounts()
{
    twitch->onStreamKey = [this](const QString& key, bool newSignIn) { applyTwitchKey(key, newSignIn); };
    twitch->onSignedIn = [this](const TwitchAccount::User& user) { applyTwitchUser(user.login); };
    twitch->onAlert = chat->onAlert = [this](const TwitchAlert& event) { showAlert(event); };
    youtube->onStreamKey = [this](const QString& key, const QString& server) { applyYouTubeKey(key, server); };
    chat->youtube = youtube.get();
    chat->currentTwitchToken = [this] { return twitch->accessToken(); };
    chat->onTwitchLoginRefused = [this] { twitch->renewToken(); };
    twitch->onTokenRenewed = [this] { chat->twitchTokenRenewed(); };
    twitch->onTokenRefused = [this] {
        chat->setTwitchAuth(std::nullopt, std::nullopt);
        chat->addNotice(L("Chat Twitch en lecture seule : reconnecte ton compte dans les réglages."));
    };
    m_chatSubscription = chat->messages.observe([this] { updateChatOverlay(); });

    chat->configure(settings());
    configureAccounts();
}

void StudioEngine::configureAccounts()
{
    twitch->configure(settings().twitchClientID);
    youtube->configure(settings().youtubeClientID);
    kick->configure(settings().kickClientID);
}

void StudioEngine::applyAccountChanges(const AppSettings& previous)
{
    chat->configure(settings());
    const SettingsDifference changed{previous, *this};
    if (changed(&AppSettings::twitchClientID))
        twitch->configure(settings().twitchClientID);
    if (changed(&AppSettings::youtubeClientID))
        youtube->configure(settings().youtubeClientID);
    if (changed(&AppSettings::kickClientID))
        kick->configure(settings().kickClientID);
}

void StudioEngine::applyTwitchUser(const QString& login)
{
    if (settings().twitchChannel.toLower() != login)
        updateSettings([&](AppSettings& record) { record.twitchChannel = login; });
    chat->setTwitchAuth(login, twitch->accessToken());
}

void StudioEngine::signOutTwitch()
{
    twitch->signOut();
    chat->setTwitchAuth(std::nullopt, std::nullopt);
}

void StudioEngine::applyChannelInfo()
{
    const QString title = settings().liveTitle;
    const QString category = settings().liveCategory;
    if (trimSpaces(title).isEmpty() && category.isEmpty())
        return;

    m_channelUpdates.renew();
    const auto show = [this](Platform platform, const QString& text) {
        channelStatus.update([&](auto& lines) { lines[platform] = text; });
    };
    const auto follow = [&](Platform platform, const QString& meanwhile, Task<QString> update) {
        show(platform, meanwhile);
        reportOutcome(std::move(update), m_channelUpdates.guard([=](const QString& outcome) { show(platform, outcome); }));
    };
    if (twitch->user())
        follow(Platform::twitch, L("envoi…"), twitch->update(title, category));
    else
        show(Platform::twitch, L("non connecté (Réglages → Compte Twitch)"));
    if (youtube->isSignedIn())
        follow(Platform::youtube, L("envoi… (dès que le live apparaît chez YouTube)"), youtube->update(title, category));
    else
        show(Platform::youtube, L("non connecté (Réglages → Compte YouTube)"));
    if (kick->isSignedIn())
        follow(Platform::kick, L("envoi…"), kick->update(title, kickCategoryName(category)));
    else
        show(Platform::kick, L("non connecté (Réglages → Compte Kick)"));
}

void StudioEngine::updateChatOverlay()
{
    const std::span messages(chat->messages());
    std::vector<Compositor::ChatLine> lines;
    for (const ChatMessage& message : messages.last(std::min(messages.size(), overlayLines))) {
        const auto [red, green, blue] = platformColor(message.platform);
        lines.push_back({message.user, message.text, QColor::fromRgbF(float(red), float(green), float(blue))});
    }
    compositor->setChat(lines);
}

void StudioEngine::showAlert(const TwitchAlert& event)
{
    compositor->showAlert(event.text(), event.symbol());
    if (m_currentSummary)
        m_currentSummary->count(event);
    mixer->playChime();
    chat->addNotice(event.text());
}

void StudioEngine::testAlert()
{
    const auto user = twitch->user();
    showAlert({TwitchAlert::Kind::test, user ? user->displayName : "Vellmore"});
}

void StudioEngine::openLiveSummary()
{
    m_currentSummary = LiveSummary{.started = scheduler.date(), .ended = scheduler.date()};
    for (const DestinationConfig& destination : settings().destinations) {
        if (destination.enabled)
            m_currentSummary->platforms.push_back(destination.platform);
    }
    chat->onMessage = [this](const ChatMessage& message) {
        if (m_currentSummary)
            m_currentSummary->count(message);
    };
    chat->setLive(true);
}

void StudioEngine::closeLiveSummary()
{
    chat->onMessage = nullptr;
    if (auto summary = std::exchange(m_currentSummary, std::nullopt)) {
        summary->ended = scheduler.date();
        summary->recorded = isRecording() || m_recordingStartedByLive;
        if (summary->duration() >= LiveSummary::shortestShown)
            liveSummary = std::move(summary);
    }
    chat->setLive(false);
}

} // namespace vellmore
