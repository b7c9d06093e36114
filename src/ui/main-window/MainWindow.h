// The one main window. It lives as long as the engine: closing only hides it. Main thread only.
#pragma once

#include "engine/Dialogs.h"

#include <QWidget>

#include <memory>

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

class MainWindow final : public QWidget {
public:
    /// Installs the theme and becomes the engine's `dialogs`. Destroy it before the engine.
    explicit MainWindow(StudioEngine& engine);
    ~MainWindow() override;

    /// Shows the window, closed or minimised, and gives it the keyboard.
    void bringToFront();

    /// The user has closed the window.
    std::function<void()> onClose;
    /// The user has chosen "Quitter".
    std::function<void()> onQuit;

private:
    void closeEvent(QCloseEvent* event) override;

    StudioEngine& m_engine;
    const std::unique_ptr<Dialogs> m_dialogs;
};

} // namespace vellmore::ui
