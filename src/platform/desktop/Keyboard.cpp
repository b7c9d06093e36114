#include "platform/desktop/Keyboard.h"
#include "platform/desktop/XcbReply.h"

#include <xkbcommon/xkbcommon-x11.h>

#include <array>

namespace vellmore::desktop {
namespace {

using Context = std::unique_ptr<xkb_context, decltype(&xkb_context_unref)>;
using Layout = std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)>;
using State = std::unique_ptr<xkb_state, decltype(&xkb_state_unref)>;
using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

constexpr std::size_t longestName = 64;

/// Wayland desktops mirror their layout into their X server, so this serves both.
xkb_state* stateOfXServer(xkb_context* context)
{
    const Connection x(connectToX(), xcb_disconnect);
    if (xcb_connection_has_error(x.get())
        || !xkb_x11_setup_xkb_extension(x.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    const int keyboard = xkb_x11_get_core_keyboard_device_id(x.get());
    const Layout layout(
        xkb_x11_keymap_new_from_device(context, x.get(), keyboard, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
    State state(layout ? xkb_x11_state_new_from_device(layout.get(), x.get(), keyboard) : nullptr, xkb_state_unref);
    if (state) {
        // Keep which of the user's layouts is on, and forget the modifiers held or locked right now.
        const auto group = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group);
    }
    return state.release();
}

xkb_state* stateOfDefaultLayout(xkb_context* context)
{
    const Layout layout(xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
    return layout ? xkb_state_new(layout.get()) : nullptr;
}

} // namespace

Keymap Keymap::current()
{
    Keymap keymap;
    if (const Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref); context) {
        xkb_state* state = stateOfXServer(context.get());
        keymap.m_state.reset(state ? state : stateOfDefaultLayout(context.get()), xkb_state_unref);
    }
    return keymap;
}

QString Keymap::text(ScanCode key) const
{
    const char32_t character = m_state ? xkb_state_key_get_utf32(m_state.get(), key) : 0;
    return QChar::isPrint(character) ? QString::fromUcs4(&character, 1) : QString();
}

QString Keymap::symbolName(ScanCode key) const
{
    const xkb_keysym_t symbol = m_state ? xkb_state_key_get_one_sym(m_state.get(), key) : XKB_KEY_NoSymbol;
    std::array<char, longestName> name{};
    if (symbol != XKB_KEY_NoSymbol)
        xkb_keysym_get_name(symbol, name.data(), name.size());
    return QString::fromLatin1(name.data());
}

} // namespace vellmore::desktop
