#include "base/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace vellmore::AppPaths {
namespace {

QString created(const QString& folder)
{
    QDir().mkpath(folder);
    return folder;
}

} // namespace

QString support()
{
    static const QString folder = [] {
        const QString path = created(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + '/' + folderName);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }();
    return folder;
}

QString supportFolder(const QString& name)
{
    return created(support() + '/' + name);
}

QString overlays()
{
    static const QString folder = supportFolder("Overlays");
    return folder;
}

QString luts()
{
    static const QString folder = supportFolder("LUTs");
    return folder;
}

QString settingsFile()
{
    return support() + "/settings.json";
}

QString recordings()
{
    return created(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + '/' + folderName);
}

QString desktop()
{
    return created(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

} // namespace vellmore::AppPaths
