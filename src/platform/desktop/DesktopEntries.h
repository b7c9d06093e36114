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
    bool isListed = true; // False for the helpers that menus leave out.
};

// The user's own entries first. Read again only when one of the folders has changed.
std::shared_ptr<const std::vector<DesktopEntry>> desktopEntries();

} // namespace vellmore
