#include "scenes/ScenePreset.h"

#include "base/AppPaths.h"
#include "scenes/MediaFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

namespace vellmore::ScenePreset {
namespace {

QString presetFile()
{
    return AppPaths::support() + "/scenes-preset.json";
}

QString presetMedia()
{
    return AppPaths::support() + "/Preset media";
}

// Media files are never changed in place, so a second name is as good as a copy, and takes neither time nor room.
bool linkOrCopy(const QString& source, const QString& destination)
{
    const QByteArray original = QFile::encodeName(QFileInfo(source).canonicalFilePath());
    return ::link(original.constData(), QFile::encodeName(destination).constData()) == 0
        || !MediaFiles::copy(source, destination);
}

// A file that the overlays folder has lost may survive in the previous preset; one that is nowhere cannot be saved.
bool stage(const QString& name, const QString& staging)
{
    const QString staged = safeFile(staging, name);
    for (const QString& folder : {AppPaths::overlays(), presetMedia()}) {
        if (const QString source = safeFile(folder, name); QFile::exists(source))
            return QFile::exists(staged) || linkOrCopy(source, staged);
    }
    return true;
}

} // namespace

bool exists()
{
    return QFile::exists(presetFile());
}

bool save(const SceneSet& set)
{
    const std::optional<QByteArray> bytes = encodeSceneSet(set);
    const QTemporaryDir workshop(presetMedia() + " XXXXXX"); // takes the discarded media with it
    const QString staged = workshop.filePath("new");
    const QString previous = workshop.filePath("previous");
    if (!bytes || !workshop.isValid() || !QDir().mkdir(staged))
        return false;
    for (const QString& name : MediaFiles::usedBy(set.scenes)) {
        if (!stage(name, staged))
            return false;
    }

    if (QFile::exists(presetMedia()) && !QDir().rename(presetMedia(), previous))
        return false;
    if (QDir().rename(staged, presetMedia()) && !writeFileAtomically(presetFile(), *bytes, FileAccess::ownerOnly))
        return true;
    QDir().rename(presetMedia(), staged);
    QDir().rename(previous, presetMedia());
    return false;
}

std::optional<SceneSet> stored()
{
    std::optional<SceneSet> set = decodeSceneSet(readFile(presetFile()).value_or(QByteArray()));
    return set && !set->tabs.empty() && !set->scenes.empty() ? set : std::nullopt;
}

std::optional<SceneSet> recall()
{
    std::optional<SceneSet> set = stored();
    if (!set)
        return std::nullopt;
    for (const QString& name : MediaFiles::usedBy(set->scenes))
        linkOrCopy(safeFile(presetMedia(), name), safeFile(AppPaths::overlays(), name)); // neither overwrites
    return set;
}

} // namespace vellmore::ScenePreset
