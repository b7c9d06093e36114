// Keyboard shortcuts inside the application's own windows. Main thread only.
#pragma once

#include "base/ShortcutText.h"
#include "ui/kit/State.h"

class QKeyEvent;
class QWidget;

namespace vellmore::ui {

/// Runs `action` on `keys` ("Ctrl+Shift+M") while `owner` is shown and enabled in the active window.
void addShortcut(QWidget* owner, const QString& keys, Action action);

/// The digit of a key of the number row, whatever the layout types there: on AZERTY, "&" is 1. Not the keypad.
std::optional<int> numberRowDigit(const QKeyEvent& event);
/// Shift, Ctrl, Alt and Super only.
Qt::KeyboardModifiers heldModifiers(const QKeyEvent& event);

/// Shows `handle` every key press in any window of the application, until `owner` dies; true swallows it.
void monitorKeys(QObject* owner, std::function<bool(const QKeyEvent&, QWidget& receiver)> handle);

} // namespace vellmore::ui
