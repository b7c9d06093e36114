#include "platform/desktop/X11Grabber.h"

#include "platform/desktop/X11Desktop.h"
#include "platform/desktop/XcbReply.h"
#include "platform/devices/RawPicture.h"

#include <libyuv.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <QRegion>

#include <sys/mman.h>
#include <unistd.h>

namespace vellmore {
namespace {

constexpr int bytesPerPixel = 4;
constexpr std::uint32_t allPlanes = ~0u;
constexpr std::uint32_t opaqueBlack = 0xff000000;

bool has(xcb_connection_t* connection, xcb_extension_t& extension)
{
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(connection, &extension);
    return reply && reply->present;
}

// Descriptors cannot cross a network, and trying would end the connection.
bool isLocalDisplay()
{
    const QByteArray display = qgetenv("DISPLAY");
    return display.startsWith(':') || display.startsWith("unix:");
}

bool isTrueColour(int depth)
{
    return depth == 24 || depth == 32;
}

QRect outerRect(const xcb_get_geometry_reply_t& geometry)
{
    return {geometry.x, geometry.y, geometry.width + 2 * geometry.border_width, geometry.height + 2 * geometry.border_width};
}

std::uint8_t* pixelAt(VideoFrame& frame, QPoint point)
{
    return frame.row(point.y()) + point.x() * bytesPerPixel;
}

Frame finished(std::shared_ptr<VideoFrame> frame)
{
    frame->opaque = true;
    frame->time = hostTime();
    return frame;
}

} // namespace

X11Grabber::X11Grabber(X11Desktop& desktop)
    : m_desktop(desktop)
    , m_pixmap(xcb_generate_id(desktop.connection()))
{
    xcb_connection_t* connection = desktop.connection();
    m_canShareMemory = has(connection, xcb_shm_id) && isLocalDisplay();
    m_canComposite = has(connection, xcb_composite_id)
        && awaitReply(connection, xcb_composite_query_version_reply, xcb_composite_query_version(connection, 0, 4));
    m_canSeePointer = has(connection, xcb_xfixes_id)
        && awaitReply(connection, xcb_xfixes_query_version_reply, xcb_xfixes_query_version(connection, 4, 0));
}

X11Grabber::~X11Grabber()
{
    releaseSharedMemory();
}

Frame X11Grabber::grabArea(QRect area, const std::vector<std::uint32_t>& leftOut)
{
    auto frame = VideoFrame::make(area.width(), area.height());
    if (!frame || !copy(m_desktop.root(), area, *frame, {}))
        return nullptr;
    if (!leftOut.empty() && m_canComposite)
        paintWhatLiesUnder(leftOut, area, *frame);
    drawPointer(*frame, area.topLeft());
    return finished(std::move(frame));
}

Frame X11Grabber::grabWindow(std::uint32_t window)
{
    xcb_connection_t* connection = m_desktop.connection();
    const auto geometry = geometryOf(connection, window);
    if (!geometry)
        return nullptr;
    // A window that draws its own frame keeps a margin around it for the shadow.
    QRect contents(0, 0, geometry->width, geometry->height);
    if (const auto margins = m_desktop.numbers(window, "_GTK_FRAME_EXTENTS"); margins.size() == 4) {
        const auto margin = [&](int side) { return int(std::uint16_t(margins[side])); };
        contents &= contents.adjusted(margin(0), margin(2), -margin(1), -margin(3));
    }
    auto frame = VideoFrame::make(contents.width(), contents.height());
    if (!frame || !copyWindow(window, contents.translated(geometry->border_width, geometry->border_width), *frame, {}))
        return nullptr;
    if (isUnderPointer(window)) {
        const auto cookie = xcb_translate_coordinates(connection, window, m_desktop.root(), contents.x(), contents.y());
        if (const auto origin = awaitReply(connection, xcb_translate_coordinates_reply, cookie))
            drawPointer(*frame, {origin->dst_x, origin->dst_y});
    }
    return finished(std::move(frame));
}

bool X11Grabber::copy(std::uint32_t drawable, QRect from, VideoFrame& frame, QPoint to)
{
    xcb_connection_t* connection = m_desktop.connection();
    const int stride = from.width() * bytesPerPixel;
    const std::size_t size = std::size_t(stride) * from.height();
    const auto deliver = [&](const std::uint8_t* pixels) {
        copyAsOpaque(pixels, stride, pixelAt(frame, to), frame.stride(), from.size());
        return true;
    };
    if (reserveSharedMemory(size)) {
        const auto image = awaitReply(connection, xcb_shm_get_image_reply,
            xcb_shm_get_image(connection, drawable, from.x(), from.y(), from.width(), from.height(), allPlanes,
                XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0));
        return image && isTrueColour(image->depth) && image->size == size && deliver(m_shared.data());
    }
    const auto image = awaitReply(connection, xcb_get_image_reply,
        xcb_get_image(
            connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, from.x(), from.y(), from.width(), from.height(), allPlanes));
    return image && isTrueColour(image->depth) && std::size_t(xcb_get_image_data_length(image.get())) == size
        && deliver(xcb_get_image_data(image.get()));
}

// A redirected window keeps all its pixels off the screen, until this connection closes. They move whenever it is resized or
// shown again, so they are looked up for each picture.
bool X11Grabber::copyWindow(std::uint32_t window, QRect from, VideoFrame& frame, QPoint to)
{
    if (!m_canComposite)
        return false;
    xcb_connection_t* connection = m_desktop.connection();
    if (m_redirected.insert(window).second)
        succeeded(connection, xcb_composite_redirect_window_checked(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    if (!succeeded(connection, xcb_composite_name_window_pixmap_checked(connection, window, m_pixmap))) {
        // Its number may since have gone to a new window.
        succeeded(connection, xcb_composite_unredirect_window_checked(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
        m_redirected.erase(window);
        return false;
    }
    const bool isCopied = copy(m_pixmap, from, frame, to);
    xcb_free_pixmap(connection, m_pixmap);
    return isCopied;
}

// X11 cannot hide a window from a capture. So its place is painted again from the other windows, the frontmost first.
void X11Grabber::paintWhatLiesUnder(const std::vector<std::uint32_t>& leftOut, QRect area, VideoFrame& frame)
{
    constexpr int shadowAndMotion = 24;
    xcb_connection_t* connection = m_desktop.connection();
    std::set<std::uint32_t> hidden;
    QRegion hole;
    for (const std::uint32_t window : leftOut) {
        const std::uint32_t topLevel = topLevelOf(window);
        hidden.insert(topLevel);
        if (const auto geometry = geometryOf(connection, topLevel); geometry && isViewable(connection, topLevel))
            hole += outerRect(*geometry).marginsAdded(QMargins() + shadowAndMotion) & area;
    }
    const auto tree = awaitReply(connection, xcb_query_tree_reply, xcb_query_tree(connection, m_desktop.root()));
    if (!tree || hole.isEmpty())
        return;
    const std::span stack(xcb_query_tree_children(tree.get()), xcb_query_tree_children_length(tree.get()));
    QRegion covered;
    for (auto window = stack.rbegin(); window != stack.rend() && !hole.isEmpty(); ++window) {
        const auto geometry = isViewable(connection, *window) ? geometryOf(connection, *window) : nullptr;
        if (!geometry)
            continue;
        const QRect rect = outerRect(*geometry);
        if (hidden.contains(*window)) {
            covered += rect;
            continue;
        }
        for (const QRect part : hole& rect) {
            if (copyWindow(*window, part.translated(-rect.topLeft()), frame, part.topLeft() - area.topLeft()))
                hole -= part;
        }
    }
    for (const QRect bare : (hole & covered).translated(-area.topLeft()))
        libyuv::ARGBRect(frame.data(), frame.stride(), bare.x(), bare.y(), bare.width(), bare.height(), opaqueBlack);
}

void X11Grabber::drawPointer(VideoFrame& frame, QPoint origin)
{
    if (!m_canSeePointer)
        return;
    xcb_connection_t* connection = m_desktop.connection();
    const auto pointer = awaitReply(connection, xcb_xfixes_get_cursor_image_reply, xcb_xfixes_get_cursor_image(connection));
    if (!pointer)
        return;
    const QRect whole(
        QPoint(pointer->x - pointer->xhot, pointer->y - pointer->yhot) - origin, QSize(pointer->width, pointer->height));
    const QRect shown = whole & QRect({}, frame.size());
    if (shown.isEmpty())
        return;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(pointer.get())
        + (shown.y() - whole.y()) * whole.width() + (shown.x() - whole.x());
    std::uint8_t* under = pixelAt(frame, shown.topLeft());
    libyuv::ARGBBlend(reinterpret_cast<const std::uint8_t*>(pixels), whole.width() * bytesPerPixel, under, frame.stride(), under,
        frame.stride(), shown.width(), shown.height());
}

bool X11Grabber::isUnderPointer(std::uint32_t window)
{
    xcb_connection_t* connection = m_desktop.connection();
    const auto pointer = awaitReply(connection, xcb_query_pointer_reply, xcb_query_pointer(connection, m_desktop.root()));
    return pointer && pointer->child == topLevelOf(window);
}

// The window itself, or the frame that the window manager put around it.
std::uint32_t X11Grabber::topLevelOf(std::uint32_t window)
{
    xcb_connection_t* connection = m_desktop.connection();
    for (;;) {
        const auto tree = awaitReply(connection, xcb_query_tree_reply, xcb_query_tree(connection, window));
        if (!tree || tree->parent == tree->root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
}

bool X11Grabber::reserveSharedMemory(std::size_t size)
{
    if (!m_canShareMemory || size <= m_shared.size())
        return m_canShareMemory;
    releaseSharedMemory();
    const int file = memfd_create("korvi.screen", MFD_CLOEXEC);
    void* memory = ftruncate(file, off_t(size)) == 0 ? mmap(nullptr, size, PROT_READ, MAP_SHARED, file, 0) : MAP_FAILED;
    if (memory == MAP_FAILED) {
        close(file);
        return m_canShareMemory = false;
    }
    xcb_connection_t* connection = m_desktop.connection();
    m_shared = {static_cast<std::uint8_t*>(memory), size};
    m_segment = xcb_generate_id(connection);
    return m_canShareMemory = succeeded(connection, xcb_shm_attach_fd_checked(connection, m_segment, file, false));
}

void X11Grabber::releaseSharedMemory()
{
    if (m_shared.empty())
        return;
    succeeded(m_desktop.connection(), xcb_shm_detach_checked(m_desktop.connection(), m_segment));
    munmap(m_shared.data(), m_shared.size());
    m_shared = {};
}

} // namespace vellmore
