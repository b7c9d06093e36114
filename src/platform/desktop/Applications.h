// Who the other applications are. Settings and scene packs name an application by one identifier;
// on the desktop it goes by a desktop-file id, a window class and a program name, which all differ.
// A well-known application keeps the identifier that stored files use; any other is identified by
// its desktop-file id, or failing that by its own name. Any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellmore {

enum class AppKind { other, music, browser, editor };

struct RunningApp {
    QString id;
    QString name;
    qint64 pid = 0;

    bool operator==(const RunningApp&) const = default;
};

namespace applications {

// The identifier of the application that goes by these names (desktop-file id, window class,
// program name or path, sound-client name), the most telling first. Empty when all are.
QString identify(const QStringList& names);

// The identifier of a process. A helper of a well-known application, such as a browser's sound
// process, counts as that application. Empty when the process is gone.
QString identifyProcess(qint64 pid);

// Whether two identifiers, or an identifier and any of its names, mean the same application.
bool same(const QString& a, const QString& b);

AppKind kind(const QString& id);

// Never empty for a non-empty identifier, whether or not the application is installed.
QString displayName(const QString& id);

bool isInstalled(const QString& id);

// The identifiers of the installed applications of one kind, the well-known ones first.
QStringList installed(AppKind kind);

// The user's running applications, without this one, sorted by name. Takes a few milliseconds.
std::vector<RunningApp> running();
std::optional<RunningApp> findRunning(const QString& id);
std::optional<RunningApp> findRunning(AppKind kind);

// Starts an installed application; false when it is not installed or cannot be started.
bool launch(const QString& id);

} // namespace applications
} // namespace vellmore
