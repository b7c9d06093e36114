#include "ui/floating/FullscreenProgram.h"

#include "platform/desktop/WindowHints.h"
#include "ui/kit/Shortcuts.h"
#include "ui/kit/VideoView.h"

#include <QScreen>

namespace vellmore::ui {
namespace {

QScreen* screenAwayFrom(const QWidget* mainWindow)
{
    QScreen* current = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const auto other = std::ranges::find_if(screens, [&](const QScreen* screen) { return screen != current; });
    return other == screens.end() ? current : *other;
}

} // namespace

FullscreenProgram::FullscreenProgram(DisplayLayer& layer, const QWidget* mainWindow, std::function<void()> onClose)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_onClose(std::move(onClose))
{
    setWindowTitle(L("Image du live en plein écran"));
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->addWidget(PreviewLayerView(layer).passesClicks().widget());

    if (QScreen* screen = screenAwayFrom(mainWindow)) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    setWindowState(Qt::WindowFullScreen);
    setCursor(Qt::BlankCursor);
    setMouseTracking(true);

    monitorKeys(this, [this](const QKeyEvent& event, QWidget&) {
        const bool closes = isVisible()
            && (event.key() == Qt::Key_Escape || (event.key() == Qt::Key_W && event.modifiers().testFlag(Qt::ControlModifier)));
        if (closes)
            requestClose();
        return closes;
    });
}

void FullscreenProgram::requestClose()
{
    if (isVisible())
        m_onClose();
}

void FullscreenProgram::showEvent(QShowEvent* event)
{
    if (event->spontaneous())
        return;
    // Only a window that is on screen can ask for these.
    QTimer::singleShot(0, this, [this] {
        desktop::showOnAllDesktops(winId());
        activateWindow();
    });
}

void FullscreenProgram::closeEvent(QCloseEvent*)
{
    requestClose();
}

void FullscreenProgram::mouseDoubleClickEvent(QMouseEvent*)
{
    requestClose();
}

void FullscreenProgram::mouseMoveEvent(QMouseEvent* event)
{
    // Opening under a resting pointer also counts as a move.
    if (event->globalPosition().toPoint() != m_pointerAtOpening)
        unsetCursor();
}

} // namespace vellmore::ui
