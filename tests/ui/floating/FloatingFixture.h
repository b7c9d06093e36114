// A real engine with its floating windows on a real X server, where xdotool moves the pointer and a game has the focus.
#pragma once

#include "support/EngineFixture.h"
#include "support/ui/Ui.h"
#include "ui/floating/FloatingWindows.h"
#include "ui/kit/Style.h"

#include <QScreen>

namespace vellmore::test {

class FloatingFixture : public EngineFixture {
protected:
    void open(const Prepare& prepare)
    {
        ui::installTheme();
        start(prepare);
        present(mainWindow);
        windows.emplace(*engine, &mainWindow);
        settleViews();
    }

    void TearDown() override
    {
        windows.reset();
        EngineFixture::TearDown();
    }

    // Another program's window, full screen and focused.
    void startGame()
    {
        game.emplace("ffplay",
            QStringList{"-loglevel", "error", "-fs", "-window_title", "Game", "-f", "lavfi", "color=0x4080c0:rate=2:size=160x90"},
            QMap<QString, QString>{{"SDL_RENDER_DRIVER", "software"}, {"SDL_FRAMEBUFFER_ACCELERATION", "0"}});
        ASSERT_TRUE(waitUntil([] {
            return colorOnScreen({1915, 1075}) == colorOnScreen({5, 5}) && colorOnScreen({5, 5}).blue() > 180
                && !QApplication::activeWindow();
        }));
    }

    static QColor colorOnScreen(QPoint point)
    {
        return QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixelColor(0, 0);
    }

    template <class Window>
    static Window* shown()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<Window*>(widget); window && window->isVisible())
                return window;
        }
        return nullptr;
    }

    // Returns once this program has seen what xdotool did.
    static void xdotool(const QString& commands)
    {
        run("xdotool", commands.split(' '));
        QGuiApplication::sync();
        settleViews();
    }

    static void pressAt(const QWidget* window, QPoint point)
    {
        const QPoint target = window->mapToGlobal(point);
        xdotool(QString("mousemove %1 %2 mousedown 1").arg(target.x()).arg(target.y()));
    }

    static void release() { xdotool("mouseup 1"); }

    QWidget mainWindow;
    std::optional<ChildProcess> game;
    std::optional<ui::FloatingWindows> windows;
};

} // namespace vellmore::test
