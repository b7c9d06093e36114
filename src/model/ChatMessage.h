// What the audience sends in: chat lines and platform events. The accounts produce them, the
// compositor and the chat panel show them. Plain values: any thread.
#pragma once

#include "base/Uuid.h"
#include "model/Destination.h"

namespace vellmore {

struct ChatMessage {
    Uuid id = Uuid::create();
    Platform platform = Platform::twitch;
    QString user{};
    QString text{};
    bool highlight = false; // Bits, super chats and notices.

    bool operator==(const ChatMessage&) const = default;
};

// An event that the studio thanks on screen, from any platform.
struct TwitchAlert {
    enum class Kind { follow, subscription, gift, cheer, raid, superChat, test };

    Kind kind = Kind::follow;
    QString user{};
    // The number of gifts, bits or viewers, or a super chat's amount as the platform shows it.
    std::optional<QString> detail{};

    QString text() const;
    QString symbol() const;
    bool operator==(const TwitchAlert&) const = default;
};

} // namespace vellmore
