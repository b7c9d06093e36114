// The stored form of the model. Reading is tolerant field by field wherever the user edits field by
// field, and strict where identity matters; a list is read whole or not at all. Pure: any thread.
#pragma once

#include "model/AppSettings.h"

namespace vellmore {

struct DecodedSettings {
    AppSettings settings;
    // Something the user had stored could not be read, and would be lost by the next save.
    bool lossy = false;
};

// Carries older layouts over. Gives nothing only when the bytes are not a JSON object.
std::optional<DecodedSettings> decodeSettings(const QByteArray& bytes);

// Gives the field's default to each number that is not finite, which the file cannot hold, and names those fields.
QStringList replaceNonFiniteNumbers(AppSettings& settings);

// Gives nothing for a record that holds a number that is not finite.
std::optional<QByteArray> encodeSettings(const AppSettings& settings);
std::optional<QByteArray> encodeSettingsCompactly(const AppSettings& settings);

// All tabs and scenes without the rest of the settings, as the scene preset stores them.
struct SceneSet {
    std::vector<SceneTab> tabs;
    std::vector<StudioScene> scenes;

    bool operator==(const SceneSet&) const = default;
};

std::optional<SceneSet> decodeSceneSet(const QByteArray& bytes);
std::optional<QByteArray> encodeSceneSet(const SceneSet& set);

} // namespace vellmore
