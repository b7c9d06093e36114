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

// Kick and YouTube answer later.
Task<> whenSent(Task<Failure> sending, std::function<void(const Failure&)> done)
{
    const Failure failure = co_await sending;
    done(failure);
}

} // namespace

void StudioEngine::createAccounts()
{
    m_twitch = std::make_shared<TwitchAccount>(scheduler);
    m_kick = std::make_shared<KickAccount>(scheduler);
    m_youtube = std::make_shared<YouTubeAccount>(scheduler);
    m_chat = std::make_shared<ChatHub>(scheduler);
}

void StudioEngine::startAccounts()
{
    m_twitch->onStreamKey = [this](const QString& key, bool newSignIn) { applyTwitchKey(key, newSignIn); };
    m_twitch->onSignedIn = [this](const TwitchAccount::User& user) { applyTwitchUser(user.login); };
    m_twitch->onAlert = m_chat->onAlert = [this](const TwitchAlert& event) { showAlert(event); };
    m_youtube->onStreamKey = [this](const QString& key, const QString& server) { applyYouTubeKey(key, server); };
    m_chat->youtube = m_youtube.get();
    m_chat->currentTwitchToken = [this] { return m_twitch->accessToken(); };
    m_chat->onTwitchLoginRefused = [this] { m_twitch->renewToken(); };
    m_twitch->onTokenRenewed = [this] { m_chat->twitchTokenRenewed(); };
    m_twitch->onTokenRefused = [this] {
        m_chat->setTwitchAuth(std::nullopt, std::nullopt);
        m_chat->addNotice(L("Chat Twitch en lecture seule : reconnecte ton compte dans les réglages."));
    };
    m_chatSubscription = m_chat->messages.observe([this] { updateChatOverlay(); });

    m_chat->configure(settings());
    configureAccounts();
}

void StudioEngine::configureAccounts()
{
    m_twitch->configure(settings().twitchClientID);
    m_youtube->configure(settings().youtubeClientID);
    m_kick->configure(settings().kickClientID);
}

void StudioEngine::applyAccountChanges(const AppSettings& previous)
{
    m_chat->configure(settings());
    const SettingsDifference changed{previous, *this};
    if (changed(&AppSettings::twitchClientID))
        m_twitch->configure(settings().twitchClientID);
    if (changed(&AppSettings::youtubeClientID))
        m_youtube->configure(settings().youtubeClientID);
    if (changed(&AppSettings::kickClientID))
        m_kick->configure(settings().kickClientID);
}

void StudioEngine::applyTwitchUser(const QString& login)
{
    if (settings().twitchChannel.toLower() != login)
        updateSettings([&](AppSettings& record) { record.twitchChannel = login; });
    m_chat->setTwitchAuth(login, m_twitch->accessToken());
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
    if (m_twitch->user())
        follow(Platform::twitch, L("envoi…"), m_twitch->update(title, category));
    else
        show(Platform::twitch, L("non connecté (Réglages → Compte Twitch)"));
    if (m_youtube->isSignedIn())
        follow(Platform::youtube, L("envoi… (dès que le live apparaît chez YouTube)"), m_youtube->update(title, category));
    else
        show(Platform::youtube, L("non connecté (Réglages → Compte YouTube)"));
    if (m_kick->isSignedIn())
        follow(Platform::kick, L("envoi…"), m_kick->update(title, kickCategoryName(category)));
    else
        show(Platform::kick, L("non connecté (Réglages → Compte Kick)"));
}

void StudioEngine::signIn(Platform platform)
{
    if (platform == Platform::twitch) {
        m_twitch->signIn();
    } else if (platform == Platform::kick) {
        m_kick->configure(settings().kickClientID);
        m_kick->signIn();
    } else if (platform == Platform::youtube) {
        m_youtube->configure(settings().youtubeClientID);
        m_youtube->signIn();
    }
}

void StudioEngine::cancelSignIn(Platform platform)
{
    switch (platform) {
    case Platform::twitch: return m_twitch->cancelSignIn();
    case Platform::youtube: return m_youtube->cancelSignIn();
    default: return;
    }
}

void StudioEngine::signOut(Platform platform)
{
    switch (platform) {
    case Platform::twitch: return signOutTwitch();
    case Platform::kick: return m_kick->signOut();
    case Platform::youtube: return m_youtube->signOut();
    default: return;
    }
}

void StudioEngine::signOutTwitch()
{
    m_twitch->signOut();
    m_chat->setTwitchAuth(std::nullopt, std::nullopt);
}

bool StudioEngine::hasClientSecret(Platform platform) const
{
    return (platform == Platform::kick ? m_kick->clientSecret() : m_youtube->clientSecret()).has_value();
}

Failure StudioEngine::setClientSecret(Platform platform, const QString& secret)
{
    return platform == Platform::kick ? m_kick->setClientSecret(secret) : m_youtube->setClientSecret(secret);
}

void StudioEngine::loadTwitchChannel()
{
    m_twitch->loadChannel();
}

void StudioEngine::setTwitchTitle(const QString& title)
{
    m_twitch->title = title;
}

void StudioEngine::setTwitchCategory(const QString& id, const QString& name)
{
    m_twitch->category = TwitchAccount::Category{.id = id, .name = name};
}

void StudioEngine::searchTwitchCategories(const QString& query)
{
    m_twitch->searchCategories(query);
}

void StudioEngine::saveTwitchChannel()
{
    m_twitch->saveChannel();
}

void StudioEngine::sendChat(Platform platform, const QString& text, std::function<void(const Failure&)> sent)
{
    if (platform == Platform::twitch)
        return sent(m_chat->sendOnTwitch(text));
    const auto echo = m_lifetime.guard([this, platform, text, sent = std::move(sent)](const Failure& failure) {
        if (!failure) {
            const auto name = platform == Platform::kick ? m_kick->userName() : std::nullopt;
            m_chat->echo(platform, name.value_or("moi"), text);
        }
        sent(failure);
    });
    whenSent(platform == Platform::kick ? m_kick->sendChat(text) : m_youtube->sendChat(text), echo);
}

void StudioEngine::updateChatOverlay()
{
    const std::span messages(m_chat->messages());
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
    m_chat->addNotice(event.text());
}

void StudioEngine::testAlert()
{
    const auto user = m_twitch->user();
    showAlert({TwitchAlert::Kind::test, user ? user->displayName : "Vellmore"});
}

void StudioEngine::openLiveSummary()
{
    m_currentSummary = LiveSummary{.started = scheduler.date(), .ended = scheduler.date()};
    for (const DestinationConfig& destination : settings().destinations) {
        if (destination.enabled)
            m_currentSummary->platforms.push_back(destination.platform);
    }
    m_chat->onMessage = [this](const ChatMessage& message) {
        if (m_currentSummary)
            m_currentSummary->count(message);
    };
    m_chat->setLive(true);
}

void StudioEngine::closeLiveSummary()
{
    m_chat->onMessage = nullptr;
    if (auto summary = std::exchange(m_currentSummary, std::nullopt)) {
        summary->ended = scheduler.date();
        summary->recorded = isRecording() || m_recordingStartedByLive;
        if (summary->duration() >= LiveSummary::shortestShown)
            liveSummary = std::move(summary);
    }
    m_chat->setLive(false);
}

} // namespace vellmore
