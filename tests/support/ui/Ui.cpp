#include "support/ui/Ui.h"

#include "ui/kit/Dialogs.h"
#include "ui/kit/Style.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

namespace vellmore::test {
namespace {

// The font must be there before the first widget is made.
QWidget* themed()
{
    ui::installTheme();
    return nullptr;
}

QList<QWidget*> shownWidgets(QWidget* within)
{
    settleViews();
    QList<QWidget*> widgets;
    for (QWidget* root : within ? QList{within} : QApplication::topLevelWidgets()) {
        for (QWidget* widget : QList{root} + root->findChildren<QWidget*>()) {
            if (widget->isVisible() && !widget->size().isEmpty() && (within || widget->window() == root))
                widgets << widget;
        }
    }
    return widgets;
}

bool matches(const QString& text, const QString& name)
{
    return name.endsWith('*') ? text.startsWith(name.chopped(1)) : text == name;
}

void reveal(QWidget* widget)
{
    for (QWidget* outer = widget; outer && !outer->isWindow(); outer = outer->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(outer); area && area->widget()->isAncestorOf(widget)) {
            const QPoint centre = widget->mapTo(area->widget(), widget->rect().center());
            area->ensureVisible(centre.x(), centre.y(), 0, 48); // clear of the hint over the bottom of a list
        }
    }
    // What scrolling shows or hides (a hint over the bottom of a list) settles before anybody clicks.
    settleViews();
}

void activate(QWidget* window)
{
    window->activateWindow();
    EXPECT_TRUE(waitUntil([=] { return QApplication::activeWindow() == window; }));
}

void sendPointer(QTest::MouseAction action, QWidget* widget, QPoint point)
{
    QWidget* window = widget->window();
    // No user is quicker than the window manager: a menu opened before a new dialog has the keyboard would keep it from ever
    // getting it.
    if (window == QApplication::activeModalWidget())
        activate(window);
    QTest::mouseEvent(action, window->windowHandle(), action == QTest::MouseMove ? Qt::NoButton : Qt::LeftButton, {},
        widget->mapTo(window, point));
}

QMenu* openMenu()
{
    settleViews();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_TRUE(menu) << "no menu is open";
    return menu;
}

QString titleOf(const QAction* action)
{
    return action->text().section('\t', 0, 0).replace("&&", "&");
}

} // namespace

ViewWindow::ViewWindow(const ui::Builder& build, QSize size)
    : QWidget(themed())
{
    ui::setContent(*this, build());
    resize(size.isValid() ? size : sizeHint());
    present(*this);
}

void present(QWidget& window)
{
    window.show();
    activate(&window);
    settleViews();
}

void settleViews()
{
    // A change may build a view, whose layout may choose a variant, which may report its size.
    for (int round = 0; round < 4; ++round) {
        ui::flushUpdates();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QList<QWidget*> findAll(const QString& name, QWidget* within)
{
    QList<QWidget*> found = shownWidgets(within);
    found.removeIf(
        [&](const QWidget* widget) { return !matches(widget->accessibleName(), name) && !matches(widget->toolTip(), name); });
    // A button's own text is not a second match.
    found.removeIf([all = found](const QWidget* widget) {
        return std::ranges::any_of(all, [=](QWidget* other) {
            return other != widget && qobject_cast<QAbstractButton*>(other) && other->isAncestorOf(widget);
        });
    });
    std::ranges::stable_sort(found, {}, [](const QWidget* widget) {
        return std::tuple(widget->window() != QApplication::activeModalWidget(), !ui::isInsidePopover(widget),
            widget->focusPolicy() == Qt::NoFocus);
    });
    return found;
}

QWidget* find(const QString& name, QWidget* within)
{
    return findAll(name, within).value(0);
}

bool isShown(const QString& name, QWidget* within)
{
    return find(name, within) != nullptr;
}

QStringList shownNames(QWidget* within)
{
    QStringList names;
    for (const QWidget* widget : shownWidgets(within))
        names << widget->accessibleName() << widget->toolTip();
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

Target::Target(const QString& name)
    : widget(find(name))
{
    EXPECT_TRUE(widget) << "nothing is named \"" << name << "\" among: " << shownNames().join(" | ");
}

Target::Target(QWidget* found)
    : widget(found)
{
    EXPECT_TRUE(widget) << "no widget to act on";
}

void click(const Target& target)
{
    if (!target.widget)
        return;
    reveal(target.widget);
    clickAt(target, target.widget->rect().center());
}

void clickAt(const Target& target, QPoint point)
{
    if (target.widget)
        sendPointer(QTest::MouseClick, target.widget, point);
    settleViews();
}

void doubleClick(const Target& target)
{
    if (!target.widget)
        return;
    reveal(target.widget);
    sendPointer(QTest::MouseDClick, target.widget, target.widget->rect().center());
    settleViews();
}

void rightClick(const Target& target)
{
    if (!target.widget)
        return;
    const QPoint centre = target.widget->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre, target.widget->mapToGlobal(centre));
    QCoreApplication::sendEvent(target.widget, &event);
    settleViews();
}

void drag(const Target& target, QPoint from, QPoint to, bool release)
{
    constexpr int steps = 8;
    if (!target.widget)
        return;
    // In the window's coordinates, since the target may move meanwhile.
    QWidget* window = target.widget->window();
    from = target.widget->mapTo(window, from);
    to = target.widget->mapTo(window, to);
    sendPointer(QTest::MousePress, window, from);
    for (int step = 1; step <= steps; ++step) {
        settleViews();
        sendPointer(QTest::MouseMove, window, from + (to - from) * step / steps);
    }
    if (release)
        sendPointer(QTest::MouseRelease, window, to);
    settleViews();
}

void releasePointer(const Target& target)
{
    if (target.widget)
        sendPointer(QTest::MouseRelease, target.widget, target.widget->rect().center());
    settleViews();
}

void slide(const Target& slider, double fraction)
{
    auto* widget = qobject_cast<QAbstractSlider*>(slider.widget);
    ASSERT_TRUE(widget) << "not a slider";
    reveal(widget);
    const int knob = widget->height() - 2;
    const auto at = [&](double position) {
        return QPoint(qRound(knob / 2.0 + position * (widget->width() - knob)), widget->height() / 2);
    };
    // A little past either end, so that rounding cannot stop short of it.
    drag(widget, at(double(widget->value()) / widget->maximum()), at(fraction <= 0 ? -0.05 : fraction >= 1 ? 1.05 : fraction));
}

void type(const Target& field, const QString& text)
{
    if (!field.widget)
        return;
    QWidget* window = field.widget->window();
    activate(window);
    click(field);
    press("Ctrl+A");
    if (text.isEmpty())
        press("Del");
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, window->windowHandle(), Qt::Key_unknown, QString(character), {});
    settleViews();
}

void press(const QString& keys)
{
    settleViews();
    QWidget* window = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    window = window ? window : ui::frontWindow();
    ASSERT_TRUE(window) << "no window is shown";
    activate(window);
    const QKeyCombination combination = QKeySequence(keys)[0];
    QTest::keyClick(window->windowHandle(), combination.key(), combination.keyboardModifiers());
    settleViews();
}

QStringList menuTitles()
{
    QStringList titles;
    const QMenu* menu = openMenu();
    for (const QAction* action : menu ? menu->actions() : QList<QAction*>()) {
        const QString title = (action->isChecked() ? "✓ " : "") + titleOf(action);
        titles << (action->isSeparator() ? "-" : action->isEnabled() ? title : '[' + title + ']');
    }
    return titles;
}

void choose(const QString& title)
{
    QMenu* menu = openMenu();
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    const auto action =
        std::ranges::find_if(actions, [&](const QAction* item) { return item->isEnabled() && matches(titleOf(item), title); });
    ASSERT_NE(action, actions.end()) << "no item \"" << title << "\" among: " << menuTitles().join(" | ");
    menu->setActiveAction(*action);
    if (!(*action)->menu())
        QTest::keyClick(menu, Qt::Key_Return);
    settleViews();
}

void closeMenus()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    settleViews();
}

QImage screenshot(QWidget* widget, const QString& name)
{
    settleViews();
    const QImage picture = widget->grab().toImage();
    if (const QString folder = qEnvironmentVariable("VELLMORE_SCREENSHOTS"); !folder.isEmpty()) {
        EXPECT_TRUE(QDir().mkpath(folder) && picture.save(folder + '/' + name + ".png"));
    }
    return picture;
}

} // namespace vellmore::test
