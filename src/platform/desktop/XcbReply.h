// Connections to the X server and ownership of their replies, for the files of this folder that speak to it. Any thread.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace vellmore {

// Every connection goes through here rather than straight to xcb_connect(): on the way, libXau reads the name of the authority
// file into a buffer of its own that two threads connecting at once would free under each other.
inline xcb_connection_t* connectToX(int* screen = nullptr)
{
    static std::mutex connecting;
    const std::lock_guard lock(connecting);
    return xcb_connect(nullptr, screen);
}

struct XcbFree {
    void operator()(void* memory) const { std::free(memory); }
};

template <typename Reply>
using XcbReply = std::unique_ptr<Reply, XcbFree>;

// Waits for a request's reply; null when it failed, as it does for a window that has just closed.
template <typename Reply, typename Cookie>
XcbReply<Reply> awaitReply(
    xcb_connection_t* connection, Reply* (*fetch)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    XcbReply<Reply> reply(fetch(connection, cookie, &error));
    std::free(error);
    return reply;
}

inline bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t checkedRequest)
{
    return !XcbReply<xcb_generic_error_t>(xcb_request_check(connection, checkedRequest));
}

inline XcbReply<xcb_get_geometry_reply_t> geometryOf(xcb_connection_t* connection, xcb_drawable_t drawable)
{
    return awaitReply(connection, xcb_get_geometry_reply, xcb_get_geometry(connection, drawable));
}

inline bool isViewable(xcb_connection_t* connection, xcb_window_t window)
{
    const auto attributes =
        awaitReply(connection, xcb_get_window_attributes_reply, xcb_get_window_attributes(connection, window));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

} // namespace vellmore
