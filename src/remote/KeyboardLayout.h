// The edge between the key codes and modifier bits of the settings file and the real keyboard.
// Everything here reads the layout in use at the moment of the call. Main thread.
#pragma once

#include "model/StudioAction.h"
#include "platform/desktop/Keyboard.h"

class QKeyEvent;

namespace vellmore {

struct AppSettings;

namespace KeyboardLayout {

constexpr std::uint32_t backspaceKey = 51;
constexpr std::uint32_t escapeKey = 53;
constexpr std::uint32_t deleteKey = 117;

/// What a key types without modifiers; none for a dead key.
std::optional<QString> character(std::uint32_t keyCode);
/// The lowest code of a key that types this character, in either case.
std::optional<std::uint32_t> keyCode(QChar character);
QString name(std::uint32_t keyCode);

/// None for a code that stands for no key of a PC keyboard.
std::optional<desktop::KeyChord> chord(const HotkeyCombo& combo);

} // namespace KeyboardLayout

/// As the user reads it: "Super+Alt+M".
QString display(const HotkeyCombo& combo);

/// The combination of a key press, by the key's position (`nativeScanCode`). None for a modifier key
/// pressed alone, and for a key that the settings file has no code for.
std::optional<HotkeyCombo> comboOf(const QKeyEvent& event);

std::optional<HotkeyCombo> defaultCombo(StudioAction action);

/// The action's combination: none when switched off, else the user's own, else the default.
std::optional<HotkeyCombo> hotkey(const AppSettings& settings, StudioAction action);

} // namespace vellmore
