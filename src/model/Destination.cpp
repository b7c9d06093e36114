#include "model/Destination.h"

#include "base/Text.h"

namespace vellmore {
namespace {

struct PlatformFacts {
    const char* name;
    const char* server;
    CanvasFormat format;
    int videoKbps;
    int audioKbps;
};

constexpr std::array<PlatformFacts, 6> platforms{{
    {"Twitch", "rtmps://ingest.global-contribute.live-video.net:443/app", CanvasFormat::horizontal, 6000, 160},
    {"YouTube", "rtmps://a.rtmps.youtube.com:443/live2", CanvasFormat::horizontal, 9000, 320},
    {"Kick", "", CanvasFormat::horizontal, 7000, 160},
    {"TikTok", "", CanvasFormat::vertical, 6000, 160},
    {"Instagram", "", CanvasFormat::vertical, 4500, 160},
    {"Serveur perso", "", CanvasFormat::horizontal, 8000, 160},
}};

} // namespace

QString platformName(Platform platform)
{
    const QString name = entryOf(platform, platforms).name;
    return platform == Platform::custom ? L(name) : name;
}

QString defaultServer(Platform platform)
{
    return entryOf(platform, platforms).server;
}

QString serverHint(Platform platform)
{
    switch (platform) {
    case Platform::kick: return "rtmps://….global-contribute.live-video.net:443/app " + L("(tableau de bord Kick)");
    case Platform::tiktok: return "rtmp://….tiktokcdn.com/… (TikTok LIVE Producer)";
    case Platform::instagram: return "rtmps://edgetee-upload-….fbcdn.net:443/rtmp/ " + L("(instagram.com → Créer → Live)");
    case Platform::custom: return L("rtmp://adresse/app");
    case Platform::twitch:
    case Platform::youtube: break;
    }
    return defaultServer(platform);
}

CanvasFormat defaultFormat(Platform platform)
{
    return entryOf(platform, platforms).format;
}

int defaultVideoKbps(Platform platform)
{
    return entryOf(platform, platforms).videoKbps;
}

int defaultAudioKbps(Platform platform)
{
    return entryOf(platform, platforms).audioKbps;
}

std::vector<OutputResolution> resolutionChoices(Platform platform)
{
    using enum OutputResolution;
    if (platform == Platform::youtube || platform == Platform::custom)
        return {p720, p1080, p1440, p2160};
    return {p720, p1080};
}

DestinationConfig DestinationConfig::defaults(Platform platform)
{
    return {.platform = platform,
        .format = defaultFormat(platform),
        .server = defaultServer(platform),
        .videoKbps = defaultVideoKbps(platform),
        .audioKbps = defaultAudioKbps(platform)};
}

} // namespace vellmore
