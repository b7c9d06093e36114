// Feeds arbitrary bytes to everything that reads the platforms' chats and events.
#include "accounts/ChatParsing.h"
#include "accounts/PlatformAlerts.h"
#include "base/Json.h"

using namespace vellmore;

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size)
{
    const QByteArray bytes(data, qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    ChatParsing::twitchMessage(text);
    ChatParsing::kickFrame(text);
    if (const QString channel = ChatParsing::channelName(text, "https://kick.com");
        channel.contains('\n') || channel.contains('\r'))
        std::abort();
    if (const auto json = parseJson(bytes)) {
        ChatParsing::youtubeMessage(*json);
        for (const auto& alert : {PlatformAlerts::twitch(*json), PlatformAlerts::youtube(*json), PlatformAlerts::kick(*json)}) {
            if (alert && alert->text().isEmpty())
                std::abort();
        }
    }
    return 0;
}
