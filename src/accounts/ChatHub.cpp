#include "accounts/ChatHub.h"

#include "accounts/ChatParsing.h"
#include "accounts/KickWebChat.h"
#include "accounts/TwitchChat.h"
#include "accounts/YouTubeAccount.h"
#include "accounts/YouTubeChat.h"
#include "base/AppInfo.h"
#include "base/Text.h"
#include "model/AppSettings.h"

namespace vellmore {
namespace {

// Far beyond what any platform allows, so that only a broken peer is cut short.
constexpr qsizetype longestName = 200;
constexpr qsizetype longestText = 2000;

QString bounded(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    return text.first(text[length].isLowSurrogate() ? length - 1 : length);
}

} // namespace

ChatHub::ChatHub(Scheduler& scheduler)
    : m_youtubeChat(std::make_unique<YouTubeChat>(scheduler, callbacksFor(Platform::youtube)))
    , m_kickWeb(std::make_unique<KickWebChat>(scheduler, callbacksFor(Platform::kick)))
{
    const auto credentials = [this]() -> std::optional<TwitchChat::Credentials> {
        if (!m_hasTwitchAuth)
            return std::nullopt;
        const auto current = currentTwitchToken ? currentTwitchToken() : std::nullopt;
        return TwitchChat::Credentials{m_twitchLogin, current.value_or(m_twitchToken)};
    };
    const auto loginRefused = [this] {
        if (onTwitchLoginRefused)
            onTwitchLoginRefused();
    };
    m_twitch = std::make_unique<TwitchChat>(
        scheduler, callbacksFor(Platform::twitch), credentials, loginRefused, [this](bool) { updateCanReplyOnTwitch(); });
}

ChatHub::~ChatHub() = default;

ChatCallbacks ChatHub::callbacksFor(Platform platform)
{
    const auto passAlert = [this](const TwitchAlert& alert) {
        if (onAlert)
            onAlert(alert);
    };
    return {.onMessage = [this](const ChatMessage& message) { add(message); },
        .onAlert = passAlert,
        .onState = [this, platform](const std::optional<QString>& text) { setNotice(platform, text); }};
}

void ChatHub::configure(const AppSettings& settings)
{
    const bool channelsChanged = settings.twitchChannel != m_config.twitchChannel || settings.kickChannel != m_config.kickChannel
        || settings.kickChatroomID != m_config.kickChatroomID;
    m_config = {settings.twitchChannel, settings.kickChannel, settings.kickChatroomID, settings.youtubeAPIKey,
        settings.youtubeChannelID, settings.youtubeVideoID};
    if (channelsChanged || (!m_twitch->isJoined() && m_kickSlug.isEmpty())) {
        connectTwitch();
        connectKick();
    }
}

void ChatHub::setLive(bool live)
{
    m_youtubeChat->stop();
    if (live)
        startYouTube();
}

void ChatHub::setTwitchAuth(const std::optional<QString>& login, const std::optional<QString>& token)
{
    m_twitchLogin = login.value_or("");
    m_twitchToken = token.value_or("");
    m_hasTwitchAuth = login && token;
    connectTwitch();
    updateCanReplyOnTwitch();
}

void ChatHub::twitchTokenRenewed()
{
    m_twitch->credentialsRenewed();
}

Failure ChatHub::sendOnTwitch(const QString& text)
{
    return m_twitch->send(text);
}

void ChatHub::updateCanReplyOnTwitch()
{
    canReplyOnTwitch = m_twitch->canSend();
}

void ChatHub::echo(Platform platform, const QString& user, const QString& text)
{
    add({.platform = platform, .user = user, .text = text});
}

void ChatHub::addNotice(const QString& text)
{
    add({.platform = Platform::twitch, .user = "★", .text = text, .highlight = true});
}

void ChatHub::add(ChatMessage message)
{
    message.user = bounded(message.user, longestName);
    message.text = bounded(message.text, longestText);
    messages.update([&](std::vector<ChatMessage>& lines) {
        if (lines.size() >= maxMessages)
            lines.erase(lines.begin());
        lines.push_back(message);
    });
    if (onMessage)
        onMessage(message);
}

void ChatHub::setNotice(Platform platform, const std::optional<QString>& text)
{
    notices.update([&](QMap<Platform, QString>& lines) {
        if (text)
            lines.insert(platform, *text);
        else
            lines.remove(platform);
    });
}

void ChatHub::connectTwitch()
{
    m_twitch->join(ChatParsing::channelName(m_config.twitchChannel, AppInfo::value("twitch.site")));
}

void ChatHub::connectKick()
{
    const QString slug = ChatParsing::channelName(m_config.kickChannel, AppInfo::value("kick.site"));
    if (slug == m_kickSlug)
        return;
    m_kickSlug = slug;
    if (slug.isEmpty()) {
        m_kickWeb->stop();
        setNotice(Platform::kick, std::nullopt);
    } else {
        m_kickWeb->start(slug);
    }
}

void ChatHub::startYouTube()
{
    const QString key = trimSpaces(m_config.youtubeAPIKey);
    if (youtube && youtube->isSignedIn())
        m_youtubeChat->start({.account = youtube});
    else if (!key.isEmpty())
        m_youtubeChat->start(
            {.apiKey = key, .videoID = trimSpaces(m_config.youtubeVideoID), .channelID = trimSpaces(m_config.youtubeChannelID)});
}

} // namespace vellmore
