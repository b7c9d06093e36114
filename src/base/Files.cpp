#include "base/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vellmore {

std::optional<QByteArray> readFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > limit)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    return file.error() == QFile::NoError ? std::optional(std::move(bytes)) : std::nullopt;
}

Failure writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access)
{
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly)
        && (access == FileAccess::usual || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        && file.write(bytes) == bytes.size() && file.commit();
    return written ? std::nullopt : Failure(file.errorString());
}

QString safeFile(const QString& folder, const QString& name)
{
    const QStringList pieces = name.split('/', Qt::SkipEmptyParts);
    QString last = pieces.value(pieces.size() - 1);
    last.replace(QChar::Null, '_'); // the system would end the name there
    return folder + '/' + (last.isEmpty() || last == "." || last == ".." ? "_" : last);
}

} // namespace vellmore
