#include "scenes/MediaFiles.h"

#include "base/AppPaths.h"

#include <QFile>

namespace vellmore::MediaFiles {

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
