#include "platform/archive/Zip.h"

#include "base/Text.h"

#include <QDirIterator>
#include <QSaveFile>

#include <algorithm>
#include <sys/stat.h>
#include <zip.h>

namespace vellmore {
namespace {

constexpr std::size_t pieceSize = 256 << 10;
constexpr zip_uint32_t usualFileMode = S_IFREG | 0644;
constexpr int modeShift = 16; // the file mode is the upper half of an entry's attributes

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

QString describe(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

ZipReader::Error damage()
{
    return {true, L("l'archive est abîmée")};
}

bool add(zip_t* archive, const ZipItem& item)
{
    zip_source_t* source = item.sourceFile.isEmpty()
        ? zip_source_buffer(archive, item.bytes.constData(), item.bytes.size(), 0)
        : zip_source_file(archive, QFile::encodeName(item.sourceFile).constData(), 0, -1);
    if (!source)
        return false;
    const zip_int64_t index = zip_file_add(archive, item.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(archive, index, item.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) == 0
        && zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, usualFileMode << modeShift) == 0;
}

// The mode is believed whatever system the entry claims to come from, since other unpackers may believe it too.
ZipEntry::Kind kindOf(const QString& path, zip_uint32_t attributes)
{
    const zip_uint32_t type = (attributes >> modeShift) & S_IFMT;
    if (type != 0 && type != S_IFREG && type != S_IFDIR)
        return ZipEntry::Kind::other;
    return type == S_IFDIR || path.endsWith('/') ? ZipEntry::Kind::folder : ZipEntry::Kind::file;
}

} // namespace

std::vector<ZipItem> zipItemsOfFolder(const QString& folder, const QString& prefix, bool compress)
{
    std::vector<ZipItem> items;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        items.push_back({.name = prefix + '/' + QDir(folder).relativeFilePath(file), .sourceFile = file, .compress = compress});
    }
    std::ranges::sort(items, {}, &ZipItem::name);
    return items;
}

Failure writeZip(const QString& path, const std::vector<ZipItem>& items)
{
    // The library touches `path` only at the end of a successful zip_close, by renaming its temporary file.
    int code = 0;
    Archive archive(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code), zip_discard);
    if (!archive)
        return describe(code);
    const bool added = std::ranges::all_of(items, [&](const ZipItem& item) { return add(archive.get(), item); });
    if (!added || zip_close(archive.get()) != 0) {
        zip_error_t* error = zip_get_error(archive.get());
        const bool fromSystem = zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0;
        return fromSystem ? qt_error_string(zip_error_code_system(error)) : QString(zip_error_strerror(error));
    }
    std::ignore = archive.release(); // closing freed it
    return std::nullopt;
}

bool ZipEntry::isDangerous() const
{
    return kind == Kind::other || path.startsWith('/') || path.split('/').contains("..");
}

std::optional<ZipReader> ZipReader::open(const QString& path)
{
    Archive archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr), zip_discard);
    if (!archive)
        return std::nullopt;

    ZipReader reader;
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive.get(), 0); ++index) {
        zip_stat_t status;
        zip_uint32_t attributes = 0;
        if (zip_stat_index(archive.get(), index, 0, &status) != 0
            || zip_file_get_external_attributes(archive.get(), index, 0, nullptr, &attributes) != 0)
            return std::nullopt;
        const QString name = QString::fromUtf8(status.name).normalized(QString::NormalizationForm_C);
        reader.m_entries.push_back({name, kindOf(name, attributes), status.size});
    }
    reader.m_archive = std::move(archive);
    return reader;
}

bool ZipReader::unpacksToMoreThan(quint64 bytes) const
{
    // Counting down, as a sum of forged sizes could wrap around.
    for (const ZipEntry& entry : m_entries) {
        if (entry.size > bytes)
            return true;
        bytes -= entry.size;
    }
    return false;
}

bool ZipReader::stream(std::size_t index, const std::function<bool(const char*, qint64)>& consume) const
{
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(m_archive.get(), index, 0), zip_fclose);
    if (!file)
        return false;
    std::vector<char> piece(pieceSize);
    for (quint64 left = m_entries[index].size;;) {
        const zip_int64_t count = zip_fread(file.get(), piece.data(), piece.size());
        if (count <= 0)
            return count == 0 && left == 0; // the checksum is verified on reaching the end
        if (static_cast<quint64>(count) > left || !consume(piece.data(), count))
            return false;
        left -= count;
    }
}

std::optional<QByteArray> ZipReader::read(std::size_t index, quint64 limit) const
{
    QByteArray bytes;
    const auto collect = [&](const char* piece, qint64 count) {
        bytes.append(piece, count);
        return true;
    };
    return m_entries[index].size <= limit && stream(index, collect) ? std::optional(bytes) : std::nullopt;
}

std::optional<ZipReader::Error> ZipReader::extract(std::size_t index, const QString& destination) const
{
    QSaveFile file(destination);
    const auto write = [&](const char* piece, qint64 count) { return file.write(piece, count) == count; };
    if (file.open(QIODevice::WriteOnly) && stream(index, write) && file.commit())
        return std::nullopt;
    return file.error() == QFile::NoError ? damage() : Error{false, file.errorString()};
}

std::optional<ZipReader::Error> ZipReader::extractAll(const QString& folder, quint64 limit) const
{
    if (std::ranges::any_of(m_entries, &ZipEntry::isDangerous) || unpacksToMoreThan(limit))
        return damage();
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        const QString path = folder + '/' + m_entries[index].path;
        const bool isFolder = m_entries[index].kind == ZipEntry::Kind::folder;
        QDir().mkpath(isFolder ? path : QFileInfo(path).path());
        if (auto error = isFolder ? std::nullopt : extract(index, path))
            return error;
    }
    return std::nullopt;
}

} // namespace vellmore
