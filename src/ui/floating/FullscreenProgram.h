// The program picture alone on a whole screen, preferably not the one that the studio is on. Main thread.
#pragma once

#include <QCursor>
#include <QWidget>

#include <functional>

namespace vellmore {
class DisplayLayer;
}

namespace vellmore::ui {

class FullscreenProgram final : public QWidget {
public:
    /// `onClose` is the user's request to close: Escape or Ctrl+W while this application has the keyboard, or a double click.
    /// Escape in another application is that application's own.
    FullscreenProgram(DisplayLayer& layer, const QWidget* mainWindow, std::function<void()> onClose);

private:
    void requestClose();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    std::function<void()> m_onClose;
    QPoint m_pointerAtOpening = QCursor::pos();
};

} // namespace vellmore::ui
