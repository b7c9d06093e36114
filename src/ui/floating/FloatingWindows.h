// Opens and closes the three floating panels, the plug-in windows and the full-screen program as the engine's state says.
// The application makes one, and lets it go before the engine. Main thread.
#pragma once

#include "ui/floating/PluginWindows.h"

#include <QPointer>
#include <QProperty>
#include <QWidget>

#include <memory>
#include <vector>

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

class FloatingMusic;
class FloatingMute;
class FloatingRemote;
class FullscreenProgram;

class FloatingWindows {
public:
    FloatingWindows(StudioEngine& engine, QWidget* mainWindow);
    ~FloatingWindows();

    /// The main window has been closed during a live or a recording: the remote takes over, whatever
    /// the settings say, and tells how to stop.
    void standInForMainWindow();

private:
    void update();
    void showStudio();
    /// Makes or drops one window. Dropping is safe inside that window's own events.
    template <class Window, class... Arguments>
    void keep(QPointer<Window>& window, bool wanted, Arguments&&... arguments);

    StudioEngine& m_engine;
    QPointer<QWidget> m_mainWindow;
    QPointer<FloatingMute> m_mute;
    QPointer<FloatingMusic> m_music;
    QPointer<FloatingRemote> m_remote;
    QPointer<FullscreenProgram> m_fullscreen;
    PluginWindows m_plugins;
    /// Those that are open or waiting to be deleted.
    std::vector<QPointer<QWidget>> m_windows;
    std::vector<QPropertyNotifier> m_observers;
};

} // namespace vellmore::ui
