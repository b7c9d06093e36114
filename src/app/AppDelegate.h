// The life of the application: it makes the engine and its windows, decides what closing the main window means, and quits
// in good order. Main thread.
#pragma once

#include "engine/StudioEngine.h"
#include "ui/floating/FloatingWindows.h"
#include "ui/main-window/MainWindow.h"

namespace vellmore {

class AppDelegate {
public:
    AppDelegate();

    void showMainWindow();
    // Asks first when that would end a live or a recording.
    void quit();
    // Asks nothing. The process ends once the engine has finished, or after 20 s.
    void terminate();

private:
    void mainWindowClosed();
    // A camera program already running is replaced by this studio's copy, at once or 3 s later.
    void activateCameraProgram();
    bool isBusy() const { return m_engine.isLive() || m_engine.isRecording(); }

    StudioEngine m_engine;
    ui::MainWindow m_mainWindow{m_engine};
    ui::FloatingWindows m_floatingWindows{m_engine, &m_mainWindow};
    bool m_isTerminating = false;
    Timer m_crashOffer;
    Timer m_cameraCheck;
};

} // namespace vellmore
