// The keyboard as the desktop sees it: where keys are, and what the current layout types on them.
// Main thread.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

struct xkb_state;

namespace vellmore::desktop {

/// A key's position: the kernel's input code plus 8, as X11, Wayland and `QKeyEvent::nativeScanCode` count.
using ScanCode = std::uint32_t;

constexpr ScanCode scanCodeOfInputCode(int inputCode)
{
    return ScanCode(inputCode) + 8;
}

struct KeyChord {
    ScanCode key = 0;
    Qt::KeyboardModifiers modifiers; ///< Control, Alt, Shift and Meta, which is the Super key.

    bool operator==(const KeyChord&) const = default;
};

/// A snapshot of a keyboard layout.
class Keymap {
public:
    /// The layout in use now; the system's default one where no X server can tell.
    static Keymap current();

    /// What the key types without modifiers; empty for a dead key and for one that types nothing.
    QString text(ScanCode key) const;
    /// The name of the key's symbol, such as "m", "ampersand" or "Home"; empty for a key without one.
    QString symbolName(ScanCode key) const;

private:
    std::shared_ptr<xkb_state> m_state;
};

} // namespace vellmore::desktop
