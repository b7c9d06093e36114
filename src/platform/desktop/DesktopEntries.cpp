#include "platform/desktop/DesktopEntries.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <mutex>

namespace vellmore {
namespace {

using Fields = QHash<QString, QString>;

Fields readMainGroup(const QString& path)
{
    Fields fields;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fields;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (const qsizetype equals = line.indexOf('='); inMainGroup && equals > 0)
            fields.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return fields;
}

QString programOf(const QStringList& command)
{
    static const QStringList launchers = {
        "env", "sh", "bash", "flatpak", "snap", "wine", "java", "steam", "python", "python3", "xdg-open"};
    const QString program = command.value(0).section('/', -1);
    return launchers.contains(program) ? QString() : program;
}

DesktopEntry makeEntry(const QString& id, const Fields& fields)
{
    QStringList command = QProcess::splitCommand(fields.value("Exec"));
    command.removeIf([](const QString& word) { return word.contains('%') || word.startsWith("@@"); });
    return {
        .id = id,
        .name = fields.value("Name[fr]", fields.value("Name", id)),
        .windowClass = fields.value("StartupWMClass"),
        .program = programOf(command),
        .command = command,
        .categories = fields.value("Categories").split(';', Qt::SkipEmptyParts),
        .mimeTypes = fields.value("MimeType").split(';', Qt::SkipEmptyParts),
        .isListed = fields.value("NoDisplay") != "true",
    };
}

std::vector<DesktopEntry> readEntries(const QStringList& folders)
{
    std::vector<DesktopEntry> entries;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        QDirIterator files(folder, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString id = QDir(folder).relativeFilePath(path).chopped(qstrlen(".desktop")).replace('/', '-');
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const Fields fields = readMainGroup(path);
            if (fields.value("Type") == "Application" && fields.value("Hidden") != "true")
                entries.push_back(makeEntry(id, fields));
        }
    }
    return entries;
}

} // namespace

std::shared_ptr<const std::vector<DesktopEntry>> desktopEntries()
{
    static std::mutex mutex;
    static std::shared_ptr<const std::vector<DesktopEntry>> cached;
    static QStringList cachedVersions;

    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    QStringList versions;
    for (const QString& folder : folders)
        versions << folder << QString::number(QFileInfo(folder).lastModified().toMSecsSinceEpoch());

    const std::lock_guard lock(mutex);
    if (!cached || versions != cachedVersions) {
        cached = std::make_shared<const std::vector<DesktopEntry>>(readEntries(folders));
        cachedVersions = versions;
    }
    return cached;
}

bool openByExtension(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const auto entries = desktopEntries();
    return !type.isDefault() && std::ranges::any_of(*entries, [&](const DesktopEntry& entry) {
        return entry.mimeTypes.contains(type.name()) && !entry.command.isEmpty()
            && QProcess::startDetached(entry.command.first(), entry.command.mid(1) << QFileInfo(path).absoluteFilePath());
    });
}

} // namespace vellmore
