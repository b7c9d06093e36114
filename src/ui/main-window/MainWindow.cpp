#include "ui/main-window/MainWindow.h"

#include "engine/StudioEngine.h"
#include "ui/kit/Shortcuts.h"
#include "ui/kit/Style.h"
#include "ui/main-window/ContentView.h"
#include "ui/main-window/WindowDialogs.h"

#include <QCloseEvent>
#include <QScreen>

namespace vellmore::ui {

namespace {

constexpr QSize smallestSize(1024, 680);
constexpr QSize firstSize(1440, 900);

} // namespace

MainWindow::MainWindow(StudioEngine& engine)
    : m_engine(engine)
    , m_dialogs(std::make_unique<WindowDialogs>())
{
    installTheme();
    engine.dialogs = m_dialogs.get();
    setObjectName("main");
    setWindowTitle(L("Vellmore Live"));
    setMinimumSize(smallestSize);
    resize(firstSize.boundedTo(screen()->availableSize() * 0.95));

    const WindowCommands commands{.showMainWindow = [this] { bringToFront(); },
        .quit =
            [this] {
                if (onQuit)
                    onQuit();
            }};
    setContent(*this, ContentView(engine, commands));
    // Otherwise the first field of the window would take the keyboard as it opens.
    setFocusPolicy(Qt::ClickFocus);
    setFocus();

    addShortcut(this, "Ctrl+Q", commands.quit);
    monitorKeys(this, [this](const QKeyEvent& key, QWidget&) {
        const bool isAsked = heldModifiers(key) == Qt::ControlModifier && numberRowDigit(key) == 0;
        if (isAsked)
            bringToFront();
        return isAsked;
    });
}

MainWindow::~MainWindow()
{
    if (m_engine.dialogs == m_dialogs.get())
        m_engine.dialogs = nullptr;
}

void MainWindow::bringToFront()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Once the window is really hidden, so that a question asked in answer does not belong to it.
    if (onClose)
        QMetaObject::invokeMethod(this, onClose, Qt::QueuedConnection);
}

} // namespace vellmore::ui
