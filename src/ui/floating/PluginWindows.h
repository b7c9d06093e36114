// One floating window for each plug-in that the engine lists as open: the plug-in's own interface where it has one that can
// be shown, and otherwise a control for each of its parameters. Main thread.
#pragma once

#include "base/Uuid.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

class QWidget;

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

class PluginWindows {
public:
    PluginWindows(StudioEngine& engine, QWidget* mainWindow);
    ~PluginWindows();

private:
    class Window;
    void update();

    StudioEngine& m_engine;
    QPointer<QWidget> m_mainWindow;
    std::map<Uuid, std::unique_ptr<Window>> m_windows;
    QObject m_observer;
};

} // namespace vellmore::ui
