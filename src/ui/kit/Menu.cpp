#include "ui/kit/Menu.h"

#include "ui/kit/detail/Surface.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace vellmore::ui {

namespace {

/// Names come from users: "&" must not become a mnemonic, nor a tab a shortcut column.
QString menuText(QString text)
{
    return text.replace('&', "&&").replace('\t', ' ').replace('\n', ' ');
}

} // namespace

MenuItem MenuItem::symbol(const QString& name)
{
    m_action->setProperty(menuSymbolProperty, name);
    return *this;
}

MenuItem MenuItem::checked(bool checked)
{
    m_action->setCheckable(true);
    m_action->setChecked(checked);
    return *this;
}

MenuItem MenuItem::enabled(bool enabled)
{
    m_action->setEnabled(enabled);
    return *this;
}

MenuItem MenuItem::destructive()
{
    m_action->setProperty(menuRoleProperty, "destructive");
    return *this;
}

MenuItem MenuItem::shortcutHint(const QString& keys)
{
    m_action->setText(m_action->text() + '\t' + keys);
    return *this;
}

MenuItem Menu::item(const Value<QString>& title, Action action)
{
    QAction* item = m_menu->addAction(menuText(title()));
    QObject::connect(item, &QAction::triggered, item, [action] {
        if (action)
            action();
    });
    return MenuItem(item);
}

MenuItem Menu::toggle(const Value<QString>& title, const Binding<bool>& on)
{
    return item(title, [on, wanted = !on()] { on.set(wanted); }).checked(on());
}

MenuItem Menu::submenu(const Value<QString>& title, const MenuBuilder& build)
{
    QMenu* child = m_menu->addMenu(menuText(title()));
    Menu menu(child);
    build(menu);
    return MenuItem(child->menuAction());
}

void Menu::text(const Value<QString>& text)
{
    item(text, {}).enabled(false);
}

void Menu::section(const Value<QString>& title)
{
    text(title);
    m_menu->actions().constLast()->setProperty(menuRoleProperty, "section");
}

void Menu::separator()
{
    m_menu->addSeparator();
}

void showMenu(QWidget* owner, const QPoint& position, const MenuBuilder& build)
{
    auto* popup = new QMenu(owner);
    Menu menu(popup);
    build(menu);
    if (popup->isEmpty())
        return delete popup;
    // The press that closes the menu must not reach its button and open it again.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    QObject::connect(popup, &QMenu::aboutToHide, popup, &QObject::deleteLater);
    popup->popup(position);
}

View View::contextMenu(MenuBuilder build)
{
    QWidget* owner = widget();
    filterEvents(owner, [=](QEvent* event) {
        if (event->type() != QEvent::ContextMenu)
            return false;
        showMenu(owner, static_cast<QContextMenuEvent*>(event)->globalPos(), build);
        event->accept();
        return true;
    });
    return *this;
}

} // namespace vellmore::ui
