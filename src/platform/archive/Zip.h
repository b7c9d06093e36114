// Zip archives, written and read in process. An archive that is read is never trusted: its names may try to leave the folder,
// and its sizes may lie. These calls wait for the disk: use them on any one thread, preferably not the main one.
#pragma once

#include "base/Files.h"

#include <functional>
#include <memory>
#include <vector>

struct zip;

namespace vellmore {

struct ZipItem {
    QString name; // inside the archive, with "/" between folders
    QString sourceFile = {}; // read while the archive is written; when empty, `bytes` is the content
    QByteArray bytes = {};
    bool compress = true; // pictures and videos gain nothing from it
};

// The files below `folder`, at any depth, named `prefix`/their relative path.
std::vector<ZipItem> zipItemsOfFolder(const QString& folder, const QString& prefix, bool compress = true);
// Writes aside and renames, so that a failure leaves the file that was at `path`.
Failure writeZip(const QString& path, const std::vector<ZipItem>& items);

struct ZipEntry {
    enum class Kind { file, folder, other }; // other: a link, a device or the like

    QString path; // in composed Unicode form
    Kind kind = Kind::file;
    quint64 size = 0; // as declared; no more than this is ever unpacked

    // Unpacking it could touch something outside the chosen folder.
    bool isDangerous() const;
};

class ZipReader {
public:
    // Nothing for what is not a zip archive.
    static std::optional<ZipReader> open(const QString& path);

    const std::vector<ZipEntry>& entries() const { return m_entries; }
    // Whether the declared sizes add up to more than that.
    bool unpacksToMoreThan(quint64 bytes) const;

    // Why an entry could not be unpacked.
    struct Error {
        bool damaged = false; // the archive's fault, not the disk's
        QString description;
    };

    // Nothing for a damaged entry, or one of more than `limit` bytes.
    std::optional<QByteArray> read(std::size_t index, quint64 limit) const;
    // A failure leaves no part of the file.
    std::optional<Error> extract(std::size_t index, const QString& destination) const;
    // Refuses, before writing anything, an archive with a dangerous entry or of more than `limit` bytes once unpacked.
    std::optional<Error> extractAll(const QString& folder, quint64 limit) const;

private:
    ZipReader() = default;
    // False when the content is not what the entry declares, or as soon as `consume` refuses a piece.
    bool stream(std::size_t index, const std::function<bool(const char*, qint64)>& consume) const;

    std::shared_ptr<zip> m_archive;
    std::vector<ZipEntry> m_entries;
};

} // namespace vellmore
