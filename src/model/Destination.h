// The streaming platforms and the user's settings for each. Stream keys are not here: they live in
// the keyring. Plain values: any thread.
#pragma once

#include "model/CanvasFormat.h"

namespace vellmore {

enum class Platform { twitch, youtube, kick, tiktok, instagram, custom };
constexpr auto caseNames(Platform)
{
    return std::array{"twitch", "youtube", "kick", "tiktok", "instagram", "custom"};
}

QString platformName(Platform platform);
QString defaultServer(Platform platform);
QString serverHint(Platform platform); // The placeholder of an empty server field.
CanvasFormat defaultFormat(Platform platform);
int defaultVideoKbps(Platform platform);
int defaultAudioKbps(Platform platform);
std::vector<OutputResolution> resolutionChoices(Platform platform);

struct DestinationConfig {
    Platform platform = Platform::custom;
    bool enabled = false;
    CanvasFormat format = CanvasFormat::horizontal;
    QString server{};
    int videoKbps = 0;
    int audioKbps = 0;
    OutputResolution resolution = OutputResolution::p1080;
    bool adaptive = true; // The bit rate may drop when the network is short.

    static DestinationConfig defaults(Platform platform);
    bool operator==(const DestinationConfig&) const = default;
};

} // namespace vellmore
