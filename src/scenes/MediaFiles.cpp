#include "scenes/MediaFiles.h"

#include "base/AppPaths.h"
#include "platform/gfx/ImageFile.h"
#include "platform/media/MediaFile.h"

#include <QFileInfo>

namespace vellmore::MediaFiles {
namespace {

// By the readers that will draw it, so that what is accepted can be shown.
QSize mediaSize(const QString& path)
{
    return OverlayItem::isVideoFile(path) ? probeMedia(path).value_or(MediaInfo()).videoSize : gfx::readImage(path).size();
}

} // namespace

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

void deleteUnused(const std::set<QString>& files, const AppSettings& settings)
{
    std::set<QString> used = usedBy(settings.scenes);
    used.merge(usedBy(settings.sceneTemplates));
    for (const QString& file : files) {
        if (!used.contains(file))
            QFile::remove(safeFile(AppPaths::overlays(), file));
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
