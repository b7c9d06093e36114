// Turns what each platform's chat sends into chat lines. Pure; any input is safe to pass.
#pragma once

#include "base/JsonFwd.h"
#include "model/ChatMessage.h"

#include <variant>
#include <vector>

namespace vellmore::ChatParsing {

// One IRC line, without its line ending.
std::optional<ChatMessage> twitchMessage(const QString& line);
// One item of a live-chat page.
std::optional<ChatMessage> youtubeMessage(const Json& item);

using KickFrame = std::vector<std::variant<ChatMessage, TwitchAlert>>;
// One frame of the chat page's socket: JSON documents, one a line. Kick publishes no format for them, so a message is
// recognised by its shape, wherever it is nested.
KickFrame kickFrame(const QString& frame);

// The bare, lower-case name in a channel setting, which may hold the address of the channel's page on `site`.
QString channelName(const QString& setting, const QString& site);

} // namespace vellmore::ChatParsing
