// How a destination's statistics are written, wherever the studio shows or logs them: the list under the studio, the
// health rows, the video log and the report at the end of a live. Pure: any thread.
#pragma once

#include "live/StreamSession.h"

namespace vellmore::statsText {

// Grouped is the user's locale's way, "5 800"; plain is "5800".
enum class Digits { plain, grouped };

// The list's line for a destination on air: "En direct · 5 800 kbps · 1 image perdue", then " · connexion saturée".
QString liveLine(const StreamSession::Stats& stats);
// A health row's value, with the frames lost since the row before: "5800 kbps · 4 images perdues · réseau saturé".
QString healthValue(int kbps, int newlyDropped, bool congested);
// The video log's entry: "Twitch 5800kbps drop=12 CONGESTION".
QString logEntry(Platform platform, const StreamSession::Stats& stats);
// The report's: "5800 kbps en moyenne".
QString averageRate(int kbps, Digits digits);
// "12 images perdues", whatever the count.
QString lostFrames(int frames);

} // namespace vellmore::statsText
