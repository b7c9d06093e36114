// Turns a saved vertical replay into an MPEG-4 file for the short-video platforms, optionally signed with an end card.
// It takes seconds, so never on the main thread.
#pragma once

#include <QImage>

#include <optional>
#include <stop_token>

namespace vellmore::TikTokClip {

// How long before the clip's end the card appears.
inline constexpr double signatureSeconds = 1.8;

struct Signature {
    QImage icon; // without one the card has only its two lines
};

// True when `destination` was written completely. A source that is unreadable or too short leaves it untouched.
bool exportClip(const QString& source, const QString& destination, const std::optional<Signature>& signature,
    const std::stop_token& stop = {});

} // namespace vellmore::TikTokClip
