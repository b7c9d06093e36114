// Fills a menu at the moment it opens; an open menu is never rebuilt. Main thread only.
#pragma once

#include "ui/kit/Choice.h"
#include "ui/kit/View.h"

class QAction;
class QMenu;
class QPoint;

namespace vellmore::ui {

class MenuItem {
public:
    explicit MenuItem(QAction* action)
        : m_action(action)
    {
    }

    MenuItem symbol(const QString& name);
    MenuItem checked(bool checked);
    MenuItem enabled(bool enabled);
    MenuItem destructive();
    /// Shows the keys, e.g. "Ctrl+0"; it does not bind them.
    MenuItem shortcutHint(const QString& keys);

private:
    QAction* m_action;
};

class Menu {
public:
    explicit Menu(QMenu* menu)
        : m_menu(menu)
    {
    }

    MenuItem item(const Value<QString>& title, Action action);
    MenuItem toggle(const Value<QString>& title, const Binding<bool>& on);
    MenuItem submenu(const Value<QString>& title, const MenuBuilder& build);
    /// A line that cannot be chosen.
    void text(const Value<QString>& text);
    /// The heading of the items that follow.
    void section(const Value<QString>& title);
    void separator();

    /// One item per choice, the current one checked.
    template <class T>
    void picker(const Binding<T>& selection, const std::type_identity_t<Choices<T>>& choices, bool enabled = true)
    {
        const T current = selection();
        for (const Choice<T>& choice : choices) {
            item(choice.title, [selection, value = choice.value] { selection.set(value); })
                .symbol(choice.symbol)
                .checked(choice.value == current)
                .enabled(enabled);
        }
    }

private:
    QMenu* m_menu;
};

/// Opens a menu at a point of the screen and returns at once. An empty menu does not open.
void showMenu(QWidget* owner, const QPoint& position, const MenuBuilder& build);

} // namespace vellmore::ui
