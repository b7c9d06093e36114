// Whole files in and out, so that a crash never leaves half of one. Paths are plain strings. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vellmore {

// What went wrong, in words for the user; nothing means success.
using Failure = std::optional<QString>;

enum class FileAccess { usual, ownerOnly };

// Nothing when the file cannot be read, or is longer than `limit` bytes.
std::optional<QByteArray> readFile(const QString& path, qint64 limit = 256 << 20);
// Writes aside, flushes to the disk, then renames.
Failure writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::usual);

// The file of a stored name directly inside `folder`, whatever the name holds.
QString safeFile(const QString& folder, const QString& name);

} // namespace vellmore
