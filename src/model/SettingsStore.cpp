#include "model/SettingsStore.h"

#include "base/AppPaths.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/Text.h"
#include "model/SettingsJson.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>

namespace vellmore::SettingsStore {
namespace {

constexpr std::size_t keptCopies = 21;
constexpr qsizetype keptRescueCopies = 5;

void log(const QString& message)
{
    appendLog("settings-debug.log", message);
}

QString rescuePath(const QString& tag)
{
    return AppPaths::settingsFile() + ".illisible-" + tag + ".bak";
}

void pruneRescueCopies()
{
    const QFileInfo settings(AppPaths::settingsFile());
    const QString pattern = settings.fileName() + ".illisible-*.bak";
    const QFileInfoList copies = QDir(settings.path()).entryInfoList({pattern}, QDir::Files | QDir::Hidden, QDir::Time);
    for (qsizetype index = keptRescueCopies; index < copies.size(); ++index)
        QFile::remove(copies[index].filePath());
}

// Named after its content, so that meeting the same damage again piles up no copies.
std::optional<QString> copyAside(const QByteArray& bytes)
{
    const QString path = rescuePath(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(8));
    const Failure failure = writeFileAtomically(path, bytes, FileAccess::ownerOnly);
    log("settings partly unreadable; original " + (failure ? "not copied: " + *failure : "copied to " + path));
    pruneRescueCopies();
    return failure ? std::nullopt : std::optional(path);
}

// For a file that cannot even be opened.
std::optional<QString> moveAside()
{
    const QString path = rescuePath(Uuid::create().toString().left(8));
    if (!QFile::rename(AppPaths::settingsFile(), path))
        return std::nullopt;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    log("settings unreadable; original moved to " + path);
    pruneRescueCopies();
    return path;
}

} // namespace

Opened open()
{
    const std::optional<QByteArray> bytes = readFile(AppPaths::settingsFile());
    if (!bytes)
        return {.setAside = moveAside()};
    std::optional<DecodedSettings> decoded = decodeSettings(*bytes);
    const std::optional<QString> setAside = !decoded || decoded->lossy ? copyAside(*bytes) : std::nullopt;
    return {decoded ? std::move(decoded->settings) : AppSettings(), setAside};
}

AppSettings load()
{
    return open().settings;
}

std::optional<AppSettings> load(const QString& path)
{
    std::optional<DecodedSettings> decoded = read(path);
    return decoded ? std::optional(std::move(decoded->settings)) : std::nullopt;
}

std::optional<DecodedSettings> read(const QString& path)
{
    return decodeSettings(readFile(path).value_or(QByteArray()));
}

bool save(const AppSettings& settings)
{
    return !saveOrSayWhy(settings);
}

Failure saveOrSayWhy(const AppSettings& settings)
{
    const std::optional<QByteArray> bytes = encodeSettings(settings);
    const Failure failure =
        bytes ? writeFileAtomically(AppPaths::settingsFile(), *bytes, FileAccess::ownerOnly) : Failure("a number is not finite");
    if (failure)
        log("settings not saved: " + *failure);
    return failure;
}

QString historyFolder()
{
    return AppPaths::supportFolder(L("Historique des réglages"));
}

std::vector<AppSettings> snapshotDaily(QDate today)
{
    const std::optional<QByteArray> bytes = readFile(AppPaths::settingsFile());
    if (!bytes)
        return {};
    const QString copy = historyFolder() + "/réglages " + today.toString(Qt::ISODate) + ".json";
    if (!QFile::exists(copy))
        writeFileAtomically(copy, *bytes, FileAccess::ownerOnly);

    const std::vector<HistoryEntry> entries = history();
    std::vector<AppSettings> gone;
    for (std::size_t index = keptCopies; index < entries.size(); ++index) {
        std::optional<AppSettings> settings = load(entries[index].path);
        if (QFile::remove(entries[index].path) && settings)
            gone.push_back(std::move(*settings));
    }
    return gone;
}

std::vector<HistoryEntry> history()
{
    // Listed by descending name, so that of two copies with the same date the later day comes first.
    const auto kinds = QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive;
    std::vector<HistoryEntry> entries;
    for (const QFileInfo& file : QDir(historyFolder()).entryInfoList({"*.json"}, kinds, QDir::Name | QDir::Reversed)) {
        const QDateTime date = file.lastModified();
        entries.push_back({date.isValid() ? date : QDateTime::fromSecsSinceEpoch(0), file.filePath()});
    }
    std::ranges::stable_sort(entries, std::greater(), &HistoryEntry::date);
    return entries;
}

} // namespace vellmore::SettingsStore
