// The user's pictures and videos. Scenes, their duplicates and templates share the files of the overlays folder by name, and
// the daily copies of the settings and the scene preset name them too, so that going back to one brings its media back. A
// file goes only once none of them names it, and then to the desktop's trash. Any thread; copying and deleting wait for
// the disk, so they belong on a queue.
#pragma once

#include "base/Files.h"
#include "model/AppSettings.h"
#include "scenes/FormatEdits.h"

#include <memory>
#include <mutex>

namespace vellmore::MediaFiles {

inline const QStringList imageExtensions{"png", "jpg", "jpeg", "heic", "tif", "tiff", "gif", "webp"};

// Measures pictures and videos, and copies them into the overlays folder. Those that cannot be read or copied are left out.
std::vector<FormatEdits::Media> importOverlays(const QStringList& paths);

// The overlay files of these scenes, on both canvases.
std::set<QString> usedBy(const std::vector<StudioScene>& scenes);
// Those of a record's scenes and templates.
std::set<QString> namedBy(const AppSettings& settings);

// What the record in use names, as its owner last told: the owner tells at each change of it, before anything else can see
// the change, and the deleting thread asks just before and just after each move. Telling and asking only swap or copy a
// pointer, so the owner never waits for a deletion.
class InUse {
public:
    void tell(std::set<QString> files);
    bool names(const QString& file) const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const std::set<QString>> m_files = std::make_shared<const std::set<QString>>();
};

// Moves to the trash those of `files` that nothing names: not the record in use, no daily copy and not the preset. One
// that the record names again while it moves comes back at once. Reads every daily copy that it has not read yet.
void deleteUnused(const std::set<QString>& files, const InUse& inUse);

// A name that no file has yet.
QString freshName(const QString& extension);
// Never overwrites, and a failure leaves no part of the file.
Failure copy(const QString& source, const QString& destination);

} // namespace vellmore::MediaFiles
