#include "scenes/ScenePack.h"

#include "base/AppPaths.h"
#include "base/Text.h"
#include "model/SettingsJson.h"
#include "platform/archive/Zip.h"
#include "scenes/PackSettings.h"

#include <QTemporaryDir>

#include <algorithm>

namespace vellmore {
namespace {

constexpr std::size_t tooManyEntries = 5000;
constexpr qint64 largestPack = 1'999'999'999;
constexpr quint64 largestUnpacked = 2 * largestPack; // media hardly compresses: more than this is a trap
constexpr quint64 largestSettings = 32 << 20;

const QString settingsName = "settings.json";
const QString overlaysName = "Overlays";
const QString lutsName = "LUTs";

QString damaged()
{
    return L("le fichier est abîmé ou n'est pas un pack");
}

QString tooLarge()
{
    return L("ce pack est trop gros");
}

QString unwritableSettings()
{
    return L("les réglages contiennent une valeur invalide");
}

QStringList partsOf(const ZipEntry& entry)
{
    QStringList parts = entry.path.split('/', Qt::SkipEmptyParts);
    parts.removeAll(".");
    return parts;
}

Failure checkArchive(const ZipReader& archive)
{
    switch (PackCheck::verdict(archive.entries())) {
    case PackCheck::Verdict::dangerous: return L("ce pack contient des fichiers dangereux, il est refusé");
    case PackCheck::Verdict::tooManyFiles: return L("ce pack contient trop de fichiers");
    case PackCheck::Verdict::ok: break;
    }
    return archive.unpacksToMoreThan(largestUnpacked) ? Failure(tooLarge()) : std::nullopt;
}

// At the root, or one folder down as when a user zips the folder itself.
std::optional<std::size_t> findSettings(const std::vector<ZipEntry>& entries)
{
    for (const qsizetype depth : {1, 2}) {
        const auto found = std::ranges::find_if(entries, [&](const ZipEntry& entry) {
            const QStringList parts = partsOf(entry);
            return entry.kind == ZipEntry::Kind::file && parts.size() == depth && parts.last() == settingsName;
        });
        if (found != entries.end())
            return found - entries.begin();
    }
    return std::nullopt;
}

// Takes only the files that lie directly in the two media folders under `root`.
Failure extractMedia(const ZipReader& archive, const QStringList& root, const QTemporaryDir& staging)
{
    for (const QString& folder : {overlaysName, lutsName}) {
        QDir().mkdir(staging.filePath(folder));
        for (std::size_t index = 0; index < archive.entries().size(); ++index) {
            const ZipEntry& entry = archive.entries()[index];
            const QStringList parts = partsOf(entry);
            if (entry.kind != ZipEntry::Kind::file || parts.mid(0, parts.size() - 1) != root + QStringList{folder})
                continue;
            if (const auto error = archive.extract(index, safeFile(staging.filePath(folder), parts.last())))
                return error->damaged ? damaged() : error->description;
        }
    }
    return std::nullopt;
}

Failure moveNewFiles(const QString& from, const QString& to, QStringList& moved)
{
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString destination = safeFile(to, entry.fileName());
        if (QFile::exists(destination))
            continue;
        if (QFile file(entry.filePath()); !file.rename(destination))
            return file.errorString();
        moved << destination;
    }
    return std::nullopt;
}

} // namespace

PackCheck::Verdict PackCheck::verdict(const std::vector<ZipEntry>& entries)
{
    if (std::ranges::any_of(entries, &ZipEntry::isDangerous))
        return Verdict::dangerous;
    return entries.size() >= tooManyEntries ? Verdict::tooManyFiles : Verdict::ok;
}

Failure ScenePack::write(const AppSettings& settings, const QString& path)
{
    const std::optional<QByteArray> bytes = encodeSettings(withoutPrivateData(settings));
    if (!bytes)
        return unwritableSettings();
    std::vector<ZipItem> items{{.name = settingsName, .bytes = *bytes}};
    std::ranges::move(zipItemsOfFolder(AppPaths::overlays(), overlaysName, false), std::back_inserter(items));
    std::ranges::move(zipItemsOfFolder(AppPaths::luts(), lutsName), std::back_inserter(items));
    return writeZip(path, items);
}

ScenePack::Unpacked ScenePack::unpack(const QString& path)
{
    if (QFileInfo(path).size() > largestPack)
        return {tooLarge()};
    const std::optional<ZipReader> archive = ZipReader::open(path);
    if (const Failure refusal = archive ? checkArchive(*archive) : damaged())
        return {refusal};

    const std::optional<std::size_t> index = findSettings(archive->entries());
    if (!index)
        return {};
    const std::optional<QByteArray> bytes = archive->read(*index, largestSettings);
    if (!bytes)
        return {damaged()};
    const std::optional<DecodedSettings> decoded = decodeSettings(*bytes);
    if (!decoded)
        return {};

    // Beside the user's folders, so that installing is only renaming; /tmp may also be too small for a pack.
    const auto staging = std::make_shared<QTemporaryDir>(AppPaths::support() + "/vellmore-import-XXXXXX");
    QStringList root = partsOf(archive->entries()[*index]);
    root.removeLast();
    if (const Failure failure = staging->isValid() ? extractMedia(*archive, root, *staging) : staging->errorString())
        return {failure};
    return {.settings = decoded->settings, .media = staging};
}

Failure ScenePack::install(const Unpacked& pack, const AppSettings& current)
{
    const std::optional<QByteArray> backup = encodeSettingsCompactly(current);
    if (!backup)
        return unwritableSettings();

    QStringList moved;
    Failure failure = moveNewFiles(pack.media->filePath(overlaysName), AppPaths::overlays(), moved);
    if (!failure)
        failure = moveNewFiles(pack.media->filePath(lutsName), AppPaths::luts(), moved);
    if (!failure)
        failure = writeFileAtomically(AppPaths::settingsFile() + ".avant-import.bak", *backup, FileAccess::ownerOnly);
    if (failure) {
        for (const QString& file : moved)
            QFile::remove(file);
    }
    return failure;
}

} // namespace vellmore
