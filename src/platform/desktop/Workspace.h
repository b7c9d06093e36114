// Hands things over to the user's other programs: the browser, the file manager, the mail program and
// the desktop's settings. Main thread; every call returns at once and the other program works alone.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace vellmore::desktop {

/// Opens an address in the user's program for it. False when nothing could be started.
bool openUrl(const QUrl& url);

/// Opens a file or a folder in the user's program for it. False when nothing could be started.
bool openFile(const QString& path);

/// Shows a file selected in the file manager, or opens its folder where no file manager can select.
void revealFile(const QString& path);

struct Email {
    QString recipient;
    QString subject;
    QString body;
    QString attachment; ///< A file's path, or empty.
};

struct EmailOutcome {
    bool opened = false; ///< A mail program took the message.
    bool attached = false; ///< And the attachment with it, for certain.
};

/// Prepares a message in the user's mail program; sending it stays the user's act. It goes through the
/// desktop's mail portal, else `xdg-email`, else a mailto link, which carries no attachment. `done` is
/// told what really happened.
void composeEmail(const Email& email, std::function<void(EmailOutcome)> done);

/// The message without its attachment, as a link.
QUrl mailtoUrl(const Email& email);

enum class SettingsPane { sharing, privacy, sound, accessibility };

/// Opens a pane of the desktop's settings. False when no known settings program is installed.
bool openSystemSettings(SettingsPane pane);

} // namespace vellmore::desktop
