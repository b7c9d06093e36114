#include "ui/floating/FloatingWindows.h"

#include "engine/StudioEngine.h"
#include "ui/floating/FloatingMusic.h"
#include "ui/floating/FloatingMute.h"
#include "ui/floating/FloatingRemote.h"
#include "ui/floating/FullscreenProgram.h"

namespace vellmore::ui {
namespace {

constexpr double takeOverMessageSeconds = 8;

} // namespace

FloatingWindows::FloatingWindows(StudioEngine& engine, QWidget* mainWindow)
    : m_engine(engine)
    , m_mainWindow(mainWindow)
    , m_plugins(engine, mainWindow)
{
    for (const auto* shown :
        {&engine.showsFloatingMute, &engine.showsFloatingMusic, &engine.showsFloatingRemote, &engine.isFullscreen})
        m_observers.push_back(shown->observe([this] { update(); }));
    update();
}

FloatingWindows::~FloatingWindows()
{
    for (const auto& window : m_windows)
        delete window.data();
}

template <class Window, class... Arguments>
void FloatingWindows::keep(QPointer<Window>& window, bool wanted, Arguments&&... arguments)
{
    if (wanted && !window) {
        window = new Window(std::forward<Arguments>(arguments)...);
        std::erase(m_windows, nullptr);
        m_windows.emplace_back(window.data());
        window->show();
    } else if (!wanted && window) {
        window->hide();
        std::exchange(window, nullptr)->deleteLater();
    }
}

void FloatingWindows::update()
{
    const bool hadRemote = m_remote;
    keep(m_mute, m_engine.showsFloatingMute(), m_engine);
    keep(m_music, m_engine.showsFloatingMusic(), m_engine);
    keep(m_remote, m_engine.showsFloatingRemote(), m_engine, [this] { showStudio(); });
    keep(m_fullscreen, m_engine.isFullscreen(), m_engine.fullscreenLayer, m_mainWindow, [this] { m_engine.toggleFullscreen(); });

    // No dock would show that the studio still runs, perhaps on air, once its last window is gone.
    if (hadRemote && !m_remote && m_mainWindow && m_mainWindow->isHidden())
        showStudio();
}

void FloatingWindows::standInForMainWindow()
{
    m_engine.showsFloatingRemote = true;
    m_remote->state.say(L(m_engine.isLive() ? "Le live continue · pour l'arrêter, maintiens Live ici"
                                            : "L'enregistrement continue · arrête-le ici"),
        takeOverMessageSeconds);
}

void FloatingWindows::showStudio()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

} // namespace vellmore::ui
