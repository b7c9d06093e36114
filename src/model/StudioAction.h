// The commands that the studio accepts from outside its main window, and the key combinations
// bound to them. Pure: any thread.
#pragma once

#include "RemoteClients.h"
#include "model/Enums.h"

#include <array>
#include <cstdint>
#include <functional>

namespace vellmore {

// clang-format off
enum class StudioAction {
    scene1, scene2, scene3, scene4, scene5, scene6, scene7, scene8, scene9,
    discordMic, micEverywhere, muteLive, replay, record, fullscreen, remote,
    scoreHome, scoreAway, scoreReset, toggleLive,
};
// clang-format on

// What the studio knows of an action, one row a case.
struct StudioActionFacts {
    StudioAction action;
    const char* name; // Stored in the settings file.
    const char* label; // Through L(); a scene's takes its number.
    char key; // That of the default hot key; 0 for none.
    const char* path; // Below the token, in the HTTP interface.
};

inline constexpr const char* sceneLabel = "Scène %@ de l'onglet en direct";

// In the order of the cases, which is that of the lists that show them and of the hot keys' numbers.
// clang-format off
inline constexpr std::array<StudioActionFacts, 20> studioActions{{
    {StudioAction::scene1, "scene1", sceneLabel, '1', "scene/1"},
    {StudioAction::scene2, "scene2", sceneLabel, '2', "scene/2"},
    {StudioAction::scene3, "scene3", sceneLabel, '3', "scene/3"},
    {StudioAction::scene4, "scene4", sceneLabel, '4', "scene/4"},
    {StudioAction::scene5, "scene5", sceneLabel, '5', "scene/5"},
    {StudioAction::scene6, "scene6", sceneLabel, '6', "scene/6"},
    {StudioAction::scene7, "scene7", sceneLabel, '7', "scene/7"},
    {StudioAction::scene8, "scene8", sceneLabel, '8', "scene/8"},
    {StudioAction::scene9, "scene9", sceneLabel, '9', "scene/9"},
    {StudioAction::discordMic, "discordMic", "Couper / remettre mon micro Discord", 'd', "discord"},
    {StudioAction::micEverywhere, "micEverywhere", "Couper mon micro partout (live + Discord)", 'v', "mic"},
    {StudioAction::muteLive, "muteLive", "Couper / remettre le son du live", 'm', "mute"},
    {StudioAction::replay, "replay", "Sauvegarder le replay", 'r', "replay"},
    {StudioAction::record, "record", "Lancer / arrêter l'enregistrement", 0, "record"},
    {StudioAction::fullscreen, "fullscreen", "Image du live en plein écran", 'f', "fullscreen"},
    {StudioAction::remote, "remote", "Afficher / cacher la télécommande flottante", 'l', "remote"},
    {StudioAction::scoreHome, "scoreHome", "Match : +1 pour le joueur 1", 0, "score/home"},
    {StudioAction::scoreAway, "scoreAway", "Match : +1 pour le joueur 2", 0, "score/away"},
    {StudioAction::scoreReset, "scoreReset", "Match : score à 0 – 0", 0, "score/reset"},
    {StudioAction::toggleLive, "toggleLive", "Lancer / arrêter le live", 0, "live"},
}};
// clang-format on

// Row i is case i, down to the last case.
constexpr bool isOneRowPerCaseInOrder(const auto& table)
{
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (table[index].action != static_cast<StudioAction>(index))
            return false;
    }
    return table.back().action == StudioAction::toggleLive;
}
static_assert(isOneRowPerCaseInOrder(studioActions));

constexpr auto caseNames(StudioAction)
{
    std::array<const char*, studioActions.size()> names{};
    for (std::size_t index = 0; index < names.size(); ++index)
        names[index] = studioActions[index].name;
    return names;
}

// The first actions choose the scenes of the live tab by their number.
inline constexpr int sceneActionCount = static_cast<int>(StudioAction::scene9) + 1;
// A remote goes live, or ends the live, only once its button has been held this long.
inline constexpr int liveHoldMilliseconds = remoteClients::holdMilliseconds;

std::optional<int> sceneNumber(StudioAction action); // 1 to sceneActionCount.
QString label(StudioAction action);
std::optional<QChar> defaultKey(StudioAction action);
QString path(StudioAction action);

// A key combination in the settings file's own numbering, which is not the window system's:
// it is translated where keys are read and registered.
struct HotkeyCombo {
    static constexpr std::uint32_t command = 0x100; // The Ctrl key.
    static constexpr std::uint32_t shift = 0x200;
    static constexpr std::uint32_t option = 0x800; // The Alt key.
    static constexpr std::uint32_t control = 0x1000; // The Super key.

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    // Gives the code of the key that types a letter in the current keyboard layout.
    using KeyCodeLookup = std::function<std::optional<std::uint32_t>(QChar)>;
    static std::optional<HotkeyCombo> defaultCombo(StudioAction action, const KeyCodeLookup& keyCodeFor);

    bool operator==(const HotkeyCombo&) const = default;
};

} // namespace vellmore
