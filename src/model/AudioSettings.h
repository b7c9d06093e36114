// The sound records that the settings store: voice effects, plug-in chains and the music list.
// Plain values: any thread.
#pragma once

#include "base/Uuid.h"
#include "model/Enums.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace vellmore {

// The sound source that means "the running music program".
inline const QString logicAudioSource = QStringLiteral("logic");

// The application whose sound is the crowd, until the user picks another.
inline const QString defaultCrowdApp = QStringLiteral("jamulus");

// The music program's name, for labels and default scene names. Only the sound side knows it, so
// it supplies the answer; until then, and for an empty answer, the name is a generic one.
QString musicProgramName();
void setMusicProgramNameProvider(std::function<QString()> provider);

enum class VoicePreset { normal, deep, high, robot, radio, alien, demon, echo };
constexpr auto caseNames(VoicePreset)
{
    return std::array{"normal", "deep", "high", "robot", "radio", "alien", "demon", "echo"};
}

QString label(VoicePreset preset);
QString symbol(VoicePreset preset);

// One plug-in of a voice chain.
struct PluginRef {
    Uuid id = Uuid::create();
    QString name{};
    QString manufacturer{};
    std::uint32_t type = 0;
    std::uint32_t subType = 0;
    std::uint32_t manufacturerCode = 0;
    std::optional<QByteArray> state{}; // The plug-in's whole state, opaque to us.
    std::optional<bool> bypassed{};
    std::optional<std::map<QString, float>> params{}; // By parameter address.
    std::optional<QString> recipe{}; // The recipe that added it.
    std::optional<QString> uri{}; // Names an LV2 plug-in.

    // The same plug-ins, by `id`, in the same order.
    static bool sameChain(const std::vector<PluginRef>& a, const std::vector<PluginRef>& b);
    bool operator==(const PluginRef&) const = default;
};

// A chain saved under a name.
struct PluginPreset {
    Uuid id = Uuid::create();
    QString name{};
    std::vector<PluginRef> plugins{};

    bool operator==(const PluginPreset&) const = default;
};

// One track of the music player.
struct AlbumTrack {
    Uuid id = Uuid::create();
    QString path{};
    QString title{};

    bool operator==(const AlbumTrack&) const = default;
};

} // namespace vellmore
