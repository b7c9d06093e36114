// The user's pictures and videos. Scenes, their duplicates and templates share the files of the overlays folder by name, and
// the daily copies of the settings and the scene preset name them too, so that going back to one brings its media back. A
// file goes only once none of them names it, and then to the desktop's trash. Any thread; copying waits for the disk.
#pragma once

#include "base/Files.h"
#include "model/AppSettings.h"
#include "scenes/FormatEdits.h"

namespace vellmore::MediaFiles {

inline const QStringList imageExtensions{"png", "jpg", "jpeg", "heic", "tif", "tiff", "gif", "webp"};

// Measures pictures and videos, and copies them into the overlays folder. Those that cannot be read or copied are left out.
std::vector<FormatEdits::Media> importOverlays(const QStringList& paths);

// The overlay files of these scenes, on both canvases.
std::set<QString> usedBy(const std::vector<StudioScene>& scenes);
// Moves to the trash those of `files` that no scene or template of `settings`, no daily copy and not the preset names.
void deleteUnused(const std::set<QString>& files, const AppSettings& settings);

// A name that no file has yet.
QString freshName(const QString& extension);
// Never overwrites, and a failure leaves no part of the file.
Failure copy(const QString& source, const QString& destination);

} // namespace vellmore::MediaFiles
