// The program picture alone on a whole screen, preferably not the one that the studio is on. Main thread.
#pragma once

#include "platform/desktop/GlobalKeys.h"

#include <QCursor>
#include <QWidget>

namespace vellmore {
class DisplayLayer;
}

namespace vellmore::ui {

class FullscreenProgram final : public QWidget {
public:
    /// `onClose` is the user's request to close: Escape in any application, Ctrl+W in this one, or a double click.
    FullscreenProgram(const DisplayLayer& layer, const QWidget* mainWindow, std::function<void()> onClose);

private:
    void requestClose();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    std::function<void()> m_onClose;
    desktop::KeyWatcher m_escapeElsewhere;
    QPoint m_pointerAtOpening = QCursor::pos();
};

} // namespace vellmore::ui
