// Whatever a pack holds, vetting and unpacking it leave nothing behind, and a pack that could reach outside its folder is
// refused.
//
// Bytes that begin as a zip archive are taken as they are. Others describe the entries of an archive that is then written, so
// that the vetting meets names, kinds and counts of every sort and not only archives that do not open.
#include "base/AppPaths.h"
#include "scenes/ScenePack.h"

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>
#include <sys/stat.h>
#include <zip.h>

namespace {

struct Entry {
    std::string name;
    std::string content;
    zip_uint8_t system = ZIP_OPSYS_UNIX;
    zip_uint32_t mode = S_IFREG | 0644;
};

// Low bytes stand for the pieces of a name that matter to the vetting, so that they are met often.
std::string nameFrom(std::string_view bytes)
{
    static const std::array<const char*, 8> pieces{"/", "..", "settings.json", "Overlays", "LUTs", ".", "e\xcc\x81", "a/"};
    std::string name;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        name += code < pieces.size() ? pieces[code] : std::string(1, byte);
    }
    return name;
}

// Each entry: a kind byte, a name length and the name, a content length and the content (a first byte of 0 is "{}").
std::vector<Entry> entriesFrom(std::string_view data)
{
    const auto take = [&](std::size_t count) {
        const std::string_view piece = data.substr(0, std::min(count, data.size()));
        data.remove_prefix(piece.size());
        return piece;
    };
    const auto length = [&] { return data.empty() ? 0 : static_cast<unsigned char>(take(1)[0]); };

    std::vector<Entry> entries;
    while (!data.empty()) {
        Entry entry;
        switch (length() % 4) {
        case 1: entry.mode = S_IFDIR | 0755; break;
        case 2: entry.mode = S_IFLNK | 0777; break;
        case 3: entry = {.system = ZIP_OPSYS_DOS, .mode = 0}; break;
        default: break;
        }
        entry.name = nameFrom(take(length()));
        const std::string_view content = take(length());
        entry.content = content.starts_with('\0') ? "{}" : std::string(content);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool reachesOutside(const std::string& name)
{
    return name.starts_with('/') || QString::fromStdString(name).split('/').contains("..");
}

// Returns whether an entry that the archive really holds could lead outside the folder, or is a link.
bool writeArchive(const QString& path, const std::vector<Entry>& entries)
{
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (!archive)
        std::abort();
    bool isDangerous = false;
    for (const Entry& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            continue;
        }
        zip_file_set_external_attributes(archive, index, 0, entry.system, entry.mode << 16);
        isDangerous = isDangerous || S_ISLNK(entry.mode) || reachesOutside(entry.name);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return isDangerous;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size)
{
    using namespace vellmore;
    static const QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());

    const QString path = home.filePath("pack");
    const std::string_view bytes(data, size);
    bool isDangerous = false;
    if (bytes.starts_with("PK")) {
        QFile pack(path);
        pack.open(QIODevice::WriteOnly);
        pack.write(data, static_cast<qint64>(size));
        pack.close();
    } else {
        isDangerous = writeArchive(path, entriesFrom(bytes));
    }

    {
        const ScenePack::Unpacked unpacked = ScenePack::unpack(path);
        if (isDangerous && !unpacked.failure)
            std::abort();
        // Only plain files, straight in the two media folders.
        if (unpacked.media) {
            const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
            if (QDir(unpacked.media->path()).entryList(all).size() != 2)
                std::abort();
            for (const QString& folder : {"Overlays", "LUTs"}) {
                for (const QFileInfo& file : QDir(unpacked.media->filePath(folder)).entryInfoList(all)) {
                    if (!file.isFile() || file.isSymLink())
                        std::abort();
                }
            }
        }
    }
    // An archive without entries is not even written; the support folder is made on first use.
    const QDir support(AppPaths::support());
    QStringList left = QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeAll("pack");
    if (!support.isEmpty() || left.size() != 1)
        std::abort();
    return 0;
}
