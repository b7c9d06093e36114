#include "platform/desktop/WindowHints.h"

#include "platform/desktop/XcbReply.h"

#include <QGuiApplication>

namespace vellmore::desktop {
namespace {

constexpr std::uint32_t everyDesktop = 0xFFFFFFFF;
constexpr std::uint32_t askedByApplication = 1;

/// Qt's own connection, so that a request follows the mapping of the window that it is about. Null off X11.
xcb_connection_t* qtConnection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atomNamed(xcb_connection_t* connection, std::string_view name)
{
    const auto cookie = xcb_intern_atom(connection, false, std::uint16_t(name.size()), name.data());
    const auto reply = awaitReply(connection, xcb_intern_atom_reply, cookie);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

bool blendsTranslucentWindows()
{
    xcb_connection_t* connection = qtConnection();
    if (!connection)
        return true;
    const auto cookie = xcb_get_selection_owner(connection, atomNamed(connection, "_NET_WM_CM_S0"));
    const auto compositor = awaitReply(connection, xcb_get_selection_owner_reply, cookie);
    return compositor && compositor->owner != XCB_WINDOW_NONE;
}

void showOnAllDesktops(quintptr window)
{
    xcb_connection_t* connection = qtConnection();
    const auto geometry = connection ? geometryOf(connection, xcb_window_t(window)) : nullptr;
    if (!geometry)
        return;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = xcb_window_t(window);
    request.type = atomNamed(connection, "_NET_WM_DESKTOP");
    request.data.data32[0] = everyDesktop;
    request.data.data32[1] = askedByApplication;
    xcb_send_event(connection, false, geometry->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
}

} // namespace vellmore::desktop
