// Recognises, in what the platforms send, the events that deserve thanks on screen. Pure; any JSON is safe to pass.
#pragma once

#include "base/JsonFwd.h"
#include "model/ChatMessage.h"

namespace vellmore::PlatformAlerts {

// The payload of an EventSub notification.
std::optional<TwitchAlert> twitch(const Json& payload);
// One item of a live-chat page.
std::optional<TwitchAlert> youtube(const Json& item);
// One event of the chat page's socket.
std::optional<TwitchAlert> kick(const Json& payload);

// The names of the events that `kick` knows.
QStringList kickEventNames();

} // namespace vellmore::PlatformAlerts
