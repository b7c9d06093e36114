// Drives views as a user does: finds them by the name that a screen reader would say, and sends real pointer and key
// events through their window, so that a covered, hidden or disabled control does not answer.
// A name that is not found fails the test. Every action lets the views catch up before it returns.
#pragma once

#include "support/Support.h"
#include "ui/kit/View.h"

#include <QWidget>

namespace vellmore::test {

// A themed, active window around a view. Declare it after the engine that the view reads.
class ViewWindow : public QWidget {
public:
    // Without a size, the view's ideal one.
    explicit ViewWindow(const ui::Builder& build, QSize size = {});
};

// Shows a window of your own and waits until it is active.
void present(QWidget& window);
// Applies pending state changes, layouts and deletions.
void settleViews();

// The shown widgets with this accessible name or tooltip: those of the front-most dialog first, then controls before texts.
// A name ending in "*" matches as a prefix.
QList<QWidget*> findAll(const QString& name, QWidget* within = nullptr);
// Null when there is none; does not fail the test.
QWidget* find(const QString& name, QWidget* within = nullptr);
bool isShown(const QString& name, QWidget* within = nullptr);
// Every name on screen, for failure messages and for checks on wording.
QStringList shownNames(QWidget* within = nullptr);

// A name, or a widget already found.
struct Target {
    Target(const char* name)
        : Target(QString(name))
    {
    }
    Target(const QString& name);
    Target(QWidget* widget);
    QWidget* widget;
};

// Scrolls the target into view first.
void click(const Target& target);
void clickAt(const Target& target, QPoint point);
void doubleClick(const Target& target);
void rightClick(const Target& target);
// Presses, moves in steps and, unless told not to, releases. The points are in the target's coordinates.
void drag(const Target& target, QPoint from, QPoint to, bool release = true);
void releasePointer(const Target& target);
// Drags a slider's knob to a fraction of its travel.
void slide(const Target& slider, double fraction);
// Clicks a field and replaces its text, key by key.
void type(const Target& field, const QString& text);
// "Return", "Ctrl+Shift+M": to the front-most dialog, or else to the active window.
void press(const QString& keys);

// The titles of the open menu, "-" for a separator. A checked one starts with "✓ "; a disabled one is in brackets.
QStringList menuTitles();
// Chooses an item of the open menu, or opens a submenu.
void choose(const QString& title);
void closeMenus();

// The widget's picture. It is also saved as NAME.png in the folder that VELLMORE_SCREENSHOTS names, if that is set.
QImage screenshot(QWidget* widget, const QString& name);

} // namespace vellmore::test
