// Merges the chats of Twitch, YouTube and Kick into one list, passes on the alerts that come through them, and keeps one
// status line per platform. Main thread only. Making one opens no connection.
#pragma once

#include "base/Clock.h"
#include "base/Files.h"
#include "base/Published.h"
#include "model/ChatMessage.h"

#include <QMap>

#include <vector>

namespace vellmore {

struct AppSettings;
struct ChatCallbacks;
class KickWebChat;
class TwitchChat;
class YouTubeAccount;
class YouTubeChat;

class ChatHub {
public:
    static constexpr std::size_t maxMessages = 300;

    explicit ChatHub(Scheduler& scheduler = Scheduler::main());
    ~ChatHub();

    // Twitch and Kick are read whenever their channels are set.
    void configure(const AppSettings& settings);
    // YouTube is read during a live only.
    void setLive(bool live);
    // With both, the chat is joined as that user; otherwise anonymously.
    void setTwitchAuth(const std::optional<QString>& login, const std::optional<QString>& token);
    // The token that `currentTwitchToken` gives has changed.
    void twitchTokenRenewed();

    // Says why when the reply cannot go out now; it is shown as sent only once written to the open connection.
    Failure sendOnTwitch(const QString& text);
    // Shows a reply that went out through the YouTube or Kick account.
    void echo(Platform platform, const QString& user, const QString& text);
    // Shows a line of the studio's own.
    void addNotice(const QString& text);

    // Oldest first.
    Published<std::vector<ChatMessage>> messages;
    Published<QMap<Platform, QString>> notices;
    // Joined with the signed-in user's credentials, on a connection that is open now.
    Published<bool> canReplyOnTwitch = false;

    std::function<void(const ChatMessage&)> onMessage;
    std::function<void(const TwitchAlert&)> onAlert;
    // The Twitch token as it is now, for a reconnection after the one from `setTwitchAuth` was renewed.
    std::function<std::optional<QString>()> currentTwitchToken;
    // Twitch turned the token down: it should be renewed, and `setTwitchAuth` called again.
    std::function<void()> onTwitchLoginRefused;
    // Preferred to the API key while it is signed in. It must outlive the hub.
    YouTubeAccount* youtube = nullptr;

private:
    struct Config {
        QString twitchChannel;
        QString kickChannel;
        QString kickChatroomID;
        QString youtubeAPIKey;
        QString youtubeChannelID;
        QString youtubeVideoID;
    };

    void add(ChatMessage message);
    void setNotice(Platform platform, const std::optional<QString>& text);
    ChatCallbacks callbacksFor(Platform platform);
    void connectTwitch();
    void updateCanReplyOnTwitch();
    void connectKick();
    void startYouTube();

    Config m_config;
    QString m_twitchLogin;
    QString m_twitchToken;
    bool m_hasTwitchAuth = false;
    QString m_kickSlug;
    std::unique_ptr<TwitchChat> m_twitch;
    std::unique_ptr<YouTubeChat> m_youtubeChat;
    std::unique_ptr<KickWebChat> m_kickWeb;
};

} // namespace vellmore
