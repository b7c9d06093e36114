// The displays and windows of an X server, over a connection of its own so that capture threads
// never wait for the interface. One thread at a time per object.
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace vellmore {

struct DesktopDisplay {
    QString connector; // "HDMI-1"
    QRect area;
    bool isMain = false;
};

struct DesktopWindow {
    std::uint32_t handle = 0;
    QString appID;
    QString title;
    QSize size;
    qint64 pid = 0;
    bool isOnScreen = false; // False when minimised or on another workspace.
    bool isDialog = false;
};

class X11Desktop {
public:
    // Null when there is no X server.
    static std::unique_ptr<X11Desktop> connect();
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool isBroken() const;

    // The main display first.
    std::vector<DesktopDisplay> displays();

    // The ordinary windows and dialogs of other processes, the frontmost first.
    std::vector<DesktopWindow> windows();

    // This process's always-on-top tool windows.
    std::vector<std::uint32_t> ownFloatingWindows();

    xcb_connection_t* connection() const { return m_connection; }
    std::uint32_t root() const { return m_root; }

    // A property made of 32-bit values; empty when the window does not have it.
    std::vector<std::uint32_t> numbers(std::uint32_t window, const char* property);

private:
    X11Desktop(xcb_connection_t* connection, std::uint32_t root);

    std::uint32_t atom(const char* name);
    QByteArray bytes(std::uint32_t window, const char* property);
    qint64 pidOf(std::uint32_t window);
    QString titleOf(std::uint32_t window);
    QString applicationOf(std::uint32_t window, qint64 pid);

    xcb_connection_t* m_connection;
    std::uint32_t m_root;
    std::map<std::string, std::uint32_t> m_atoms;
    std::map<std::uint32_t, QString> m_applicationOfWindow;
};

} // namespace vellmore
