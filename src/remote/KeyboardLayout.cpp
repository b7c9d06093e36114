#include "remote/KeyboardLayout.h"

#include "base/ShortcutText.h"
#include "base/Text.h"
#include "model/AppSettings.h"

#include <QKeyEvent>

#include <linux/input-event-codes.h>

namespace vellmore {
namespace {

struct Key {
    std::uint32_t code; ///< In the settings file.
    int inputCode; ///< The kernel's.
    const char* name = nullptr; ///< None for a key that is named after what it types.
};

// In ascending order of code. The number row is named by position: a French keyboard types no digits there.
// clang-format off
constexpr Key keys[] = {
    {0, KEY_A}, {1, KEY_S}, {2, KEY_D}, {3, KEY_F}, {4, KEY_H}, {5, KEY_G}, {6, KEY_Z}, {7, KEY_X}, {8, KEY_C},
    {9, KEY_V}, {10, KEY_102ND}, {11, KEY_B}, {12, KEY_Q}, {13, KEY_W}, {14, KEY_E}, {15, KEY_R}, {16, KEY_Y}, {17, KEY_T},
    {18, KEY_1, "1"}, {19, KEY_2, "2"}, {20, KEY_3, "3"}, {21, KEY_4, "4"}, {22, KEY_6, "6"}, {23, KEY_5, "5"},
    {24, KEY_EQUAL}, {25, KEY_9, "9"}, {26, KEY_7, "7"}, {27, KEY_MINUS}, {28, KEY_8, "8"}, {29, KEY_0, "0"},
    {30, KEY_RIGHTBRACE}, {31, KEY_O}, {32, KEY_U}, {33, KEY_LEFTBRACE}, {34, KEY_I}, {35, KEY_P}, {36, KEY_ENTER, "↩"},
    {37, KEY_L}, {38, KEY_J}, {39, KEY_APOSTROPHE}, {40, KEY_K}, {41, KEY_SEMICOLON}, {42, KEY_BACKSLASH},
    {43, KEY_COMMA}, {44, KEY_SLASH}, {45, KEY_N}, {46, KEY_M}, {47, KEY_DOT}, {48, KEY_TAB, "⇥"},
    {49, KEY_SPACE, "Espace"}, {50, KEY_GRAVE}, {51, KEY_BACKSPACE, "Retour arrière"}, {53, KEY_ESC, "Échap"},
    {65, KEY_KPDOT, "Pavé ."}, {67, KEY_KPASTERISK, "Pavé *"}, {69, KEY_KPPLUS, "Pavé +"}, {75, KEY_KPSLASH, "Pavé /"},
    {76, KEY_KPENTER, "Pavé ↩"}, {78, KEY_KPMINUS, "Pavé -"}, {81, KEY_KPEQUAL, "Pavé ="},
    {82, KEY_KP0, "Pavé 0"}, {83, KEY_KP1, "Pavé 1"}, {84, KEY_KP2, "Pavé 2"}, {85, KEY_KP3, "Pavé 3"},
    {86, KEY_KP4, "Pavé 4"}, {87, KEY_KP5, "Pavé 5"}, {88, KEY_KP6, "Pavé 6"}, {89, KEY_KP7, "Pavé 7"},
    {91, KEY_KP8, "Pavé 8"}, {92, KEY_KP9, "Pavé 9"},
    {96, KEY_F5, "F5"}, {97, KEY_F6, "F6"}, {98, KEY_F7, "F7"}, {99, KEY_F3, "F3"}, {100, KEY_F8, "F8"},
    {101, KEY_F9, "F9"}, {103, KEY_F11, "F11"}, {105, KEY_F13, "F13"}, {106, KEY_F16, "F16"}, {107, KEY_F14, "F14"},
    {109, KEY_F10, "F10"}, {111, KEY_F12, "F12"}, {113, KEY_F15, "F15"}, {114, KEY_INSERT, "Inser"},
    {115, KEY_HOME, "Début"}, {116, KEY_PAGEUP, "Page ↑"}, {117, KEY_DELETE, "Suppr"}, {118, KEY_F4, "F4"},
    {119, KEY_END, "Fin"}, {120, KEY_F2, "F2"}, {121, KEY_PAGEDOWN, "Page ↓"}, {122, KEY_F1, "F1"},
    {123, KEY_LEFT, "←"}, {124, KEY_RIGHT, "→"}, {125, KEY_DOWN, "↓"}, {126, KEY_UP, "↑"},
};
// clang-format on

struct Modifier {
    std::uint32_t bit;
    Qt::KeyboardModifier key;
    const char* sign;
};

constexpr Modifier modifiers[] = {
    {HotkeyCombo::command, Qt::ControlModifier, "⌘"},
    {HotkeyCombo::control, Qt::MetaModifier, "⌃"},
    {HotkeyCombo::option, Qt::AltModifier, "⌥"},
    {HotkeyCombo::shift, Qt::ShiftModifier, "⇧"},
};

desktop::ScanCode scanCode(const Key& key)
{
    return desktop::scanCodeOfInputCode(key.inputCode);
}

const Key* findKey(std::uint32_t code)
{
    const Key* key = std::ranges::find(keys, code, &Key::code);
    return key == std::end(keys) ? nullptr : key;
}

} // namespace

std::optional<QString> KeyboardLayout::character(std::uint32_t keyCode)
{
    const Key* key = findKey(keyCode);
    const QString text = key ? desktop::Keymap::current().text(scanCode(*key)) : QString();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

std::optional<std::uint32_t> KeyboardLayout::keyCode(QChar character)
{
    const auto keymap = desktop::Keymap::current();
    const Key* key = std::ranges::find(
        keys, QString(character.toLower()), [&](const Key& each) { return keymap.text(scanCode(each)).toLower(); });
    return key == std::end(keys) ? std::nullopt : std::optional(key->code);
}

QString KeyboardLayout::name(std::uint32_t keyCode)
{
    const Key* key = findKey(keyCode);
    return key && key->name ? L(key->name) : character(keyCode).value_or("?").toUpper();
}

std::optional<desktop::KeyChord> KeyboardLayout::chord(const HotkeyCombo& combo)
{
    const Key* key = findKey(combo.keyCode);
    if (!key)
        return std::nullopt;
    desktop::KeyChord chord{scanCode(*key), {}};
    for (const Modifier& modifier : modifiers)
        chord.modifiers.setFlag(modifier.key, (combo.modifiers & modifier.bit) != 0);
    return chord;
}

QString display(const HotkeyCombo& combo)
{
    QString text;
    for (const Modifier& modifier : modifiers) {
        if (combo.modifiers & modifier.bit)
            text += modifier.sign;
    }
    return spellShortcuts(text + KeyboardLayout::name(combo.keyCode));
}

std::optional<HotkeyCombo> comboOf(const QKeyEvent& event)
{
    const Key* key = std::ranges::find(keys, event.nativeScanCode(), scanCode);
    if (key == std::end(keys))
        return std::nullopt;
    HotkeyCombo combo{.keyCode = key->code};
    for (const Modifier& modifier : modifiers) {
        if (event.modifiers().testFlag(modifier.key))
            combo.modifiers |= modifier.bit;
    }
    return combo;
}

std::optional<HotkeyCombo> defaultCombo(StudioAction action)
{
    return HotkeyCombo::defaultCombo(action, KeyboardLayout::keyCode);
}

std::optional<HotkeyCombo> hotkey(const AppSettings& settings, StudioAction action)
{
    const QString name = rawValue(action);
    if (std::ranges::find(settings.hotkeysOff, name) != settings.hotkeysOff.end())
        return std::nullopt;
    const auto own = settings.hotkeys.find(name);
    return own != settings.hotkeys.end() ? own->second : defaultCombo(action);
}

} // namespace vellmore
