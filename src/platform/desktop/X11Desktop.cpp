#include "platform/desktop/X11Desktop.h"

#include "platform/desktop/Applications.h"
#include "platform/desktop/XcbReply.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace vellmore {
namespace {

constexpr std::uint32_t longestPropertyInWords = 4096;

QString nameOfAtom(xcb_connection_t* connection, xcb_atom_t atom)
{
    const auto reply = awaitReply(connection, xcb_get_atom_name_reply, xcb_get_atom_name(connection, atom));
    if (!reply)
        return {};
    return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

bool contains(const std::vector<std::uint32_t>& values, std::uint32_t value)
{
    return std::ranges::find(values, value) != values.end();
}

} // namespace

std::unique_ptr<X11Desktop> X11Desktop::connect()
{
    int screenNumber = 0;
    xcb_connection_t* connection = connectToX(&screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; screenNumber > 0; --screenNumber)
        xcb_screen_next(&screens);
    return std::unique_ptr<X11Desktop>(new X11Desktop(connection, screens.data->root));
}

X11Desktop::X11Desktop(xcb_connection_t* connection, std::uint32_t root)
    : m_connection(connection)
    , m_root(root)
{
}

X11Desktop::~X11Desktop()
{
    xcb_disconnect(m_connection);
}

bool X11Desktop::isBroken() const
{
    return xcb_connection_has_error(m_connection) != 0;
}

std::vector<DesktopDisplay> X11Desktop::displays()
{
    std::vector<DesktopDisplay> displays;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(m_connection, &xcb_randr_id);
    XcbReply<xcb_randr_get_monitors_reply_t> monitors;
    if (randr && randr->present) {
        monitors = awaitReply(m_connection, xcb_randr_get_monitors_reply, xcb_randr_get_monitors(m_connection, m_root, true));
    }
    if (monitors) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
            displays.push_back({nameOfAtom(m_connection, it.data->name),
                QRect(it.data->x, it.data->y, it.data->width, it.data->height), it.data->primary != 0});
        }
    }
    if (displays.empty()) {
        const auto whole = geometryOf(m_connection, m_root);
        if (!whole)
            return {};
        displays.push_back({"X11", QRect(0, 0, whole->width, whole->height)});
    }
    std::ranges::stable_partition(displays, &DesktopDisplay::isMain);
    displays.front().isMain = true;
    return displays;
}

std::vector<DesktopWindow> X11Desktop::windows()
{
    std::vector<std::uint32_t> handles = numbers(m_root, "_NET_CLIENT_LIST_STACKING");
    std::ranges::reverse(handles);
    std::erase_if(m_applicationOfWindow, [&](const auto& entry) { return !contains(handles, entry.first); });

    std::vector<DesktopWindow> windows;
    for (const std::uint32_t handle : handles) {
        const std::vector<std::uint32_t> types = numbers(handle, "_NET_WM_WINDOW_TYPE");
        const bool isDialog = contains(types, atom("_NET_WM_WINDOW_TYPE_DIALOG"));
        if (!types.empty() && !isDialog && types.front() != atom("_NET_WM_WINDOW_TYPE_NORMAL")
            && types.front() != atom("_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"))
            continue;
        const qint64 pid = pidOf(handle);
        const auto geometry = geometryOf(m_connection, handle);
        if (!geometry || pid == getpid())
            continue;
        windows.push_back({
            .handle = handle,
            .appID = applicationOf(handle, pid),
            .title = titleOf(handle),
            .size = QSize(geometry->width, geometry->height),
            .pid = pid,
            .isOnScreen = isViewable(m_connection, handle),
            .isDialog = isDialog,
        });
    }
    return windows;
}

std::vector<std::uint32_t> X11Desktop::ownFloatingWindows()
{
    std::vector<std::uint32_t> handles = numbers(m_root, "_NET_CLIENT_LIST");
    // Those that bypass the window manager are not on its list.
    if (const auto tree = awaitReply(m_connection, xcb_query_tree_reply, xcb_query_tree(m_connection, m_root)))
        std::copy_n(xcb_query_tree_children(tree.get()), tree->children_len, std::back_inserter(handles));
    std::erase_if(handles, [this](std::uint32_t handle) {
        return pidOf(handle) != getpid() || !contains(numbers(handle, "_NET_WM_WINDOW_TYPE"), atom("_NET_WM_WINDOW_TYPE_UTILITY"))
            || !contains(numbers(handle, "_NET_WM_STATE"), atom("_NET_WM_STATE_ABOVE"));
    });
    return handles;
}

std::vector<std::uint32_t> X11Desktop::numbers(std::uint32_t window, const char* property)
{
    const QByteArray data = bytes(window, property);
    std::vector<std::uint32_t> values(std::size_t(data.size()) / sizeof(std::uint32_t));
    if (!values.empty())
        std::memcpy(values.data(), data.constData(), values.size() * sizeof(std::uint32_t));
    return values;
}

std::uint32_t X11Desktop::atom(const char* name)
{
    const auto [entry, isNew] = m_atoms.try_emplace(name, XCB_ATOM_NONE);
    if (isNew) {
        const auto cookie = xcb_intern_atom(m_connection, false, std::uint16_t(std::strlen(name)), name);
        if (const auto reply = awaitReply(m_connection, xcb_intern_atom_reply, cookie))
            entry->second = reply->atom;
    }
    return entry->second;
}

QByteArray X11Desktop::bytes(std::uint32_t window, const char* property)
{
    const auto cookie =
        xcb_get_property(m_connection, false, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, longestPropertyInWords);
    const auto reply = awaitReply(m_connection, xcb_get_property_reply, cookie);
    if (!reply)
        return {};
    return {static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get())};
}

qint64 X11Desktop::pidOf(std::uint32_t window)
{
    const std::vector<std::uint32_t> pid = numbers(window, "_NET_WM_PID");
    return pid.empty() ? 0 : pid.front();
}

QString X11Desktop::titleOf(std::uint32_t window)
{
    const QByteArray title = bytes(window, "_NET_WM_NAME");
    return title.isEmpty() ? QString::fromLatin1(bytes(window, "WM_NAME")) : QString::fromUtf8(title);
}

QString X11Desktop::applicationOf(std::uint32_t window, qint64 pid)
{
    QString& id = m_applicationOfWindow[window];
    if (id.isEmpty()) {
        const QStringList instanceAndClass = QString::fromUtf8(bytes(window, "WM_CLASS")).split(QChar(0));
        id = applications::identify({QString::fromUtf8(bytes(window, "_GTK_APPLICATION_ID")),
            QString::fromUtf8(bytes(window, "_KDE_NET_WM_DESKTOP_FILE")), instanceAndClass.value(1), instanceAndClass.value(0)});
    }
    if (id.isEmpty() && pid > 0)
        id = applications::identifyProcess(pid);
    return id;
}

} // namespace vellmore
