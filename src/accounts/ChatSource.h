// How the reader of one platform's chat reports to the hub. Called on the main thread.
#pragma once

#include "model/ChatMessage.h"

#include <functional>

namespace vellmore {

struct ChatCallbacks {
    std::function<void(const ChatMessage&)> onMessage;
    std::function<void(const TwitchAlert&)> onAlert;
    // The platform's status line; nothing when all is well.
    std::function<void(const std::optional<QString>&)> onState;
};

} // namespace vellmore
