// What stands in the way of a live, what the user should know before starting it, and what to tell them while it runs.
// Pure: any thread.
#pragma once

#include "live/StreamSession.h"
#include "model/SceneElements.h"

#include <map>
#include <set>

namespace vellmore {

// Whether the destination has its key and a server, so that going live would take it. Whether it is on is not asked.
bool hasKeyAndServer(const DestinationConfig& destination, const std::set<Platform>& platformsWithKey);
// Nothing when the live may start.
std::optional<QString> findConfigurationProblem(
    const std::vector<DestinationConfig>& destinations, const std::set<Platform>& platformsWithKey);

struct StudioCondition {
    std::optional<double> averageLUFS;
    std::optional<QString> audioProblem; // the main source's status, while it gives no sound
    std::pair<float, float> levels; // dB, left and right
    QString dawName;
    bool audioMuted = false;
    bool logicMuted = false;
    bool micMuted = false; // and there is a microphone
    bool cameraHidden = false;
    bool cameraFailed = false;
    std::set<ScreenSource> screensOnAir;
    std::map<ScreenSource, QString> screenStatuses;
};

QStringList findGoLiveWarnings(const StudioCondition& studio);

struct StreamNotice {
    QString text;
    bool sound = false;
    bool isLoss = false; // counts as a reconnection in the live's summary
    bool operator==(const StreamNotice&) const = default;
};

// The banner that a destination's change of state deserves, if any.
std::optional<StreamNotice> noticeFor(
    Platform platform, const std::optional<StreamSession::State>& previous, const StreamSession::State& state);

// Tells whether a key is the one of an earlier live without keeping the key: 64-bit FNV-1a, in hexadecimal.
QString keyFingerprint(const QString& key);

} // namespace vellmore
