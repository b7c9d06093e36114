// Alerts, sheets and file choosers opened by a command. None blocks: each answers through a callback.
// Main thread only.
#pragma once

#include "ui/kit/View.h"

#include <QStringList>

namespace vellmore::ui {

struct AlertButton {
    enum class Role { normal, destructive, cancel };

    Value<QString> title;
    Action action = {};
    Role role = Role::normal;
};

/// Return presses the first button, unless it is destructive. Escape and the window's close button press the
/// cancel button, or else the only one.
struct Alert {
    Value<QString> title;
    Value<QString> message = {};
    std::vector<AlertButton> buttons = {};
    /// Between the message and the buttons: a text field, for instance.
    View accessory = {};
};

/// Each returns the dialog's window, which deletes itself once closed.
QWidget* showAlert(Alert alert);
/// An alert with one command and "Annuler".
QWidget* confirm(Value<QString> title, Value<QString> message, AlertButton command);

struct TextQuestion {
    Value<QString> title;
    Value<QString> message = {};
    Value<QString> placeholder = {};
    QString text = {};
    Value<QString> command = "OK";
};
/// An alert with a text field; `answer` does not run when it is cancelled.
QWidget* askText(TextQuestion question, std::function<void(const QString&)> answer);

/// A modal window that is as large as its content. `build` gets the action that closes it.
QWidget* showSheet(const QString& title, const std::function<View(Action dismiss)>& build);

struct FileQuestion {
    enum class Kind { openOne, openMany, save, folder };

    Kind kind = Kind::openOne;
    QString title = {};
    /// A sentence or two about what to choose, shown inside the dialog: a window's title is cut short.
    QString message = {};
    /// The accepting button's title, if not the usual one.
    QString command = {};
    /// Without the dot; none accepts every file.
    QStringList extensions = {};
    QString folder = {};
    QString fileName = {};
};
/// `answer` gets no path when the dialog is cancelled.
QWidget* askFiles(const FileQuestion& question, std::function<void(const QStringList&)> answer);

/// The window that a dialog opened now belongs to; null when none is shown.
QWidget* frontWindow();
bool isInsidePopover(const QWidget* widget);

void copyToClipboard(const QString& text);

} // namespace vellmore::ui
