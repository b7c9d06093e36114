// The installed applications, as their desktop files describe them. Any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vellmore {

struct DesktopEntry {
    QString id; // The file's name without ".desktop".
    QString name;
    QString windowClass;
    QString program; // Empty when the command only runs a launcher or an interpreter.
    QStringList command; // Without the placeholders for files.
    QStringList categories;
    QStringList mimeTypes;
    bool isListed = true; // False for the helpers that menus leave out.
};

// The user's own entries first. Read again only when one of the folders has changed.
std::shared_ptr<const std::vector<DesktopEntry>> desktopEntries();

// Hands a file to an application that declares the very type of its extension. False when there is none, or it cannot be
// started. The desktop's own opener would fall back on the content, and give any zipped package to an archive manager.
bool openByExtension(const QString& path);

} // namespace vellmore
