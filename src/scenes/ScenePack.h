// A scene pack is a zip archive of settings.json with the folders Overlays and LUTs. It comes from strangers: it is vetted
// whole, then unpacked aside, and nothing of the user's changes until all of that has worked.
// Writing and unpacking wait for the disk, and belong on a background queue.
#pragma once

#include "base/Files.h"
#include "model/AppSettings.h"

#include <memory>

class QTemporaryDir;

namespace vellmore {

struct ZipEntry;

namespace PackCheck {

enum class Verdict { ok, dangerous, tooManyFiles };

Verdict verdict(const std::vector<ZipEntry>& entries);

} // namespace PackCheck

namespace ScenePack {

// Leaves out what is private. A failure leaves the file that was at `path`.
Failure write(const AppSettings& settings, const QString& path);

struct Unpacked {
    Failure failure = {}; // why the file was refused
    std::optional<AppSettings> settings = {}; // absent without a failure: a sound archive, but no pack
    std::shared_ptr<QTemporaryDir> media = {}; // deleted with the last copy of this record
};

Unpacked unpack(const QString& path);
// Moves the pack's media in, never over a file of the user's, and keeps a backup of `current`. It is quick, and a failure
// takes out again what was moved.
Failure install(const Unpacked& pack, const AppSettings& current);

} // namespace ScenePack
} // namespace vellmore
