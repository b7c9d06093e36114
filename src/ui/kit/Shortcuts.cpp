#include "ui/kit/Shortcuts.h"

#include "ui/kit/Events.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>

namespace vellmore::ui {

std::optional<int> numberRowDigit(const QKeyEvent& event)
{
    // X11 and Wayland both report XKB key codes, in which the row runs from "1" to "0".
    constexpr quint32 keyCodeOfOne = 10;
    if (const quint32 code = event.nativeScanCode(); code != 0)
        return code >= keyCodeOfOne && code < keyCodeOfOne + 10 ? std::optional(int(code - keyCodeOfOne + 1) % 10) : std::nullopt;
    // Input methods and remote displays give no key code.
    if (event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9 && !event.modifiers().testFlag(Qt::KeypadModifier))
        return event.key() - Qt::Key_0;
    return std::nullopt;
}

Qt::KeyboardModifiers heldModifiers(const QKeyEvent& event)
{
    return event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

void monitorKeys(QObject* owner, std::function<bool(const QKeyEvent&, QWidget&)> handle)
{
    filterApplicationEvents(owner, [handle](QWidget& receiver, QEvent* event) {
        return event->type() == QEvent::KeyPress && handle(*static_cast<QKeyEvent*>(event), receiver);
    });
}

void addShortcut(QWidget* owner, const QString& keys, Action action)
{
    const QKeyCombination combination = QKeySequence(keys)[0];
    if (combination.key() >= Qt::Key_0 && combination.key() <= Qt::Key_9) {
        return monitorKeys(owner, [=](const QKeyEvent& event, QWidget& receiver) {
            const bool matches = owner->isVisible() && owner->isEnabled() && receiver.window() == owner->window()
                && heldModifiers(event) == combination.keyboardModifiers()
                && numberRowDigit(event) == combination.key() - Qt::Key_0;
            if (matches && !event.isAutoRepeat())
                action();
            return matches;
        });
    }
    QList<QKeySequence> sequences{combination};
    if (combination.key() == Qt::Key_Return)
        sequences << QKeyCombination(combination.keyboardModifiers(), Qt::Key_Enter);
    auto* shortcut = new QShortcut(owner);
    shortcut->setKeys(sequences);
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, owner, action);
    QObject::connect(shortcut, &QShortcut::activatedAmbiguously, owner, action);
}

} // namespace vellmore::ui
