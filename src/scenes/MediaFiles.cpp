#include "scenes/MediaFiles.h"

#include "base/AppPaths.h"
#include "base/Log.h"
#include "model/SettingsStore.h"
#include "platform/gfx/ImageFile.h"
#include "platform/media/MediaFile.h"
#include "scenes/ScenePreset.h"

#include <QDir>
#include <QFileInfo>

namespace vellmore::MediaFiles {
namespace {

// By the readers that will draw it, so that what is accepted can be shown.
QSize mediaSize(const QString& path)
{
    return OverlayItem::isVideoFile(path) ? probeMedia(path).value_or(MediaInfo()).videoSize : gfx::readImage(path).size();
}

struct DailyCopy {
    QDateTime modified;
    qint64 size = 0;
    std::set<QString> files;
};

// A daily copy is never written again, so each is read once: a large one takes a good part of a second.
std::set<QString> namedByDailyCopies()
{
    static std::mutex mutex;
    static std::map<QString, DailyCopy> read;
    const std::lock_guard lock(mutex);
    std::map<QString, DailyCopy> current;
    std::set<QString> files;
    for (const SettingsStore::HistoryEntry& entry : SettingsStore::history()) {
        const QFileInfo file(entry.path);
        DailyCopy copy = read.contains(entry.path) ? std::move(read[entry.path]) : DailyCopy();
        if (copy.modified != file.lastModified() || copy.size != file.size()) {
            const std::optional<AppSettings> settings = SettingsStore::load(entry.path);
            copy = {file.lastModified(), file.size(), settings ? namedBy(*settings) : std::set<QString>()};
        }
        files.insert(copy.files.begin(), copy.files.end());
        current.emplace(entry.path, std::move(copy));
    }
    read = std::move(current);
    return files;
}

// What going back to a daily copy or to the preset would show.
std::set<QString> namedByKeptCopies()
{
    std::set<QString> files = namedByDailyCopies();
    if (const std::optional<SceneSet> preset = ScenePreset::stored())
        files.merge(usedBy(preset->scenes));
    return files;
}

// The desktop's trash keeps a note beside each file, which must go with it.
bool takeBackFromTrash(const QString& trashed, const QString& path)
{
    const QFileInfo file(trashed);
    if (!QFile::rename(trashed, path))
        return false;
    QFile::remove(file.dir().filePath("../info/" + file.fileName() + ".trashinfo"));
    return true;
}

} // namespace

std::set<QString> namedBy(const AppSettings& settings)
{
    std::set<QString> files = usedBy(settings.scenes);
    files.merge(usedBy(settings.sceneTemplates));
    return files;
}

std::vector<FormatEdits::Media> importOverlays(const QStringList& paths)
{
    std::vector<FormatEdits::Media> media;
    for (const QString& path : paths) {
        const QString file = freshName(QFileInfo(path).suffix().toLower());
        const QSize size = mediaSize(path);
        if (!size.isEmpty() && !copy(path, safeFile(AppPaths::overlays(), file)))
            media.push_back({file, size});
    }
    return media;
}

std::set<QString> usedBy(const std::vector<StudioScene>& scenes)
{
    std::set<QString> files;
    for (const StudioScene& scene : scenes) {
        for (const CanvasFormat format : allCases<CanvasFormat>()) {
            for (const OverlayItem& overlay : scene[format].overlays)
                files.insert(overlay.file);
        }
    }
    return files;
}

void InUse::tell(std::set<QString> files)
{
    auto told = std::make_shared<const std::set<QString>>(std::move(files));
    const std::lock_guard lock(m_mutex);
    m_files.swap(told);
}

bool InUse::names(const QString& file) const
{
    std::shared_ptr<const std::set<QString>> files;
    {
        const std::lock_guard lock(m_mutex);
        files = m_files;
    }
    return files->contains(file);
}

void deleteUnused(const std::set<QString>& files, const InUse& inUse)
{
    const std::set<QString> kept = namedByKeptCopies();
    for (const QString& file : files) {
        const QString path = safeFile(AppPaths::overlays(), file);
        if (kept.contains(file) || inUse.names(file) || !QFile::exists(path))
            continue;
        QString trashed;
        if (!QFile::moveToTrash(path, &trashed))
            appendLog("settings-debug.log", "media file kept, since the trash did not take it: " + path);
        // Such as by a pack imported meanwhile, which kept the file since it was there.
        else if (inUse.names(file) && !takeBackFromTrash(trashed, path))
            appendLog("settings-debug.log", "media file named again, but it stays in the trash: " + trashed);
    }
}

QString freshName(const QString& extension)
{
    return Uuid::create().toString() + '.' + extension;
}

Failure copy(const QString& source, const QString& destination)
{
    QFile file(source);
    return file.copy(destination) ? std::nullopt : Failure(file.errorString());
}

} // namespace vellmore::MediaFiles
