// The commands that the studio accepts from outside its main window, and the key combinations
// bound to them. Pure: any thread.
#pragma once

#include "model/Enums.h"

#include <cstdint>
#include <functional>

namespace vellmore {

// clang-format off
enum class StudioAction {
    scene1, scene2, scene3, scene4, scene5, scene6, scene7, scene8, scene9,
    discordMic, micEverywhere, muteLive, replay, record, fullscreen, remote,
    scoreHome, scoreAway, scoreReset, toggleLive,
};
constexpr auto caseNames(StudioAction)
{
    return std::array{
        "scene1", "scene2", "scene3", "scene4", "scene5", "scene6", "scene7", "scene8", "scene9",
        "discordMic", "micEverywhere", "muteLive", "replay", "record", "fullscreen", "remote",
        "scoreHome", "scoreAway", "scoreReset", "toggleLive",
    };
}
// clang-format on

std::optional<int> sceneNumber(StudioAction action); // 1 to 9.
QString label(StudioAction action);
std::optional<QChar> defaultKey(StudioAction action);
QString path(StudioAction action); // Below the token, in the HTTP interface.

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
