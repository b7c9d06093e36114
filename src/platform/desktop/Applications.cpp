#include "platform/desktop/Applications.h"

#include "platform/desktop/DesktopEntries.h"
#include "platform/desktop/KnownApplications.h"
#include "platform/desktop/X11Desktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace vellmore::applications {
namespace {

bool equalNames(const QString& a, const QString& b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

QString plainName(const QString& name)
{
    QString plain = name.section('/', -1).section('\\', -1);
    for (const QLatin1String suffix : {QLatin1String(" (deleted)"), QLatin1String(".desktop")}) {
        if (plain.endsWith(suffix))
            plain.chop(suffix.size());
    }
    return plain;
}

// A browser's web applications run the browser's program, so the program is only trusted for an
// entry that has no window class of its own.
const KnownApplication* knownFor(const DesktopEntry& entry)
{
    if (const KnownApplication* known = findKnownApplication(entry.id))
        return known;
    return findKnownApplication(entry.windowClass.isEmpty() ? entry.program : entry.windowClass);
}

std::optional<DesktopEntry> findEntry(const QString& name)
{
    const auto entries = desktopEntries();
    for (const auto field : {&DesktopEntry::id, &DesktopEntry::windowClass, &DesktopEntry::program}) {
        for (const DesktopEntry& entry : *entries) {
            if (equalNames(entry.*field, name))
                return entry;
        }
    }
    return {};
}

std::optional<DesktopEntry> entryOf(const QString& id)
{
    const KnownApplication* known = findKnownApplication(id);
    if (!known)
        return findEntry(id);
    const auto entries = desktopEntries();
    std::optional<DesktopEntry> unlisted;
    for (const DesktopEntry& entry : *entries) {
        if (knownFor(entry) != known)
            continue;
        if (entry.isListed)
            return entry;
        unlisted = entry;
    }
    return unlisted;
}

QString idOf(const DesktopEntry& entry)
{
    const KnownApplication* known = knownFor(entry);
    return known ? known->id : entry.id;
}

AppKind kindOf(const DesktopEntry& entry)
{
    if (const KnownApplication* known = knownFor(entry))
        return known->kind;
    if (entry.categories.contains("WebBrowser"))
        return AppKind::browser;
    if (entry.categories.contains("Sequencer"))
        return AppKind::music;
    if (entry.categories.contains("AudioVideoEditing") && entry.categories.contains("Video"))
        return AppKind::editor;
    return AppKind::other;
}

// The program that starts a well-known application which has no desktop file.
QString programOnPath(const QString& id)
{
    const KnownApplication* known = findKnownApplication(id);
    if (!known)
        return {};
    for (const QString& folder : qEnvironmentVariable("PATH").split(':', Qt::SkipEmptyParts)) {
        for (const QString& alias : known->aliases) {
            if (const QFileInfo file(folder + '/' + alias); file.isFile() && file.isExecutable())
                return file.filePath();
        }
    }
    return {};
}

QByteArray readProcessFile(qint64 pid, const char* name)
{
    QFile file(QString("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program's file name, then the name the process gave itself (a script's, or a Windows program's).
QStringList namesOfProcess(qint64 pid)
{
    return {plainName(QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid))),
        QString::fromUtf8(readProcessFile(pid, "comm")).trimmed()};
}

const KnownApplication* knownAmong(const QStringList& names)
{
    for (const QString& name : names) {
        if (const KnownApplication* known = findKnownApplication(name))
            return known;
    }
    return nullptr;
}

qint64 parentOf(qint64 pid)
{
    const QByteArray stat = readProcessFile(pid, "stat");
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// Desktops start each application in a unit named after its desktop file, which is the only trace
// of it on Wayland, where windows cannot be listed.
QString launchedAs(qint64 pid)
{
    static const QRegularExpression unit(
        R"(/app-(?:[^-/]+-)??([^-/@]+)(?:-\w+\.scope|@\w*\.service)$)", QRegularExpression::MultilineOption);
    return unit.match(QString::fromUtf8(readProcessFile(pid, "cgroup"))).captured(1).replace("\\x2d", "-");
}

// What tells one process from another that gets its pid later, and from itself before an exec or a new name.
struct ProcessNames {
    quint64 startTime = 0; // In clock ticks after boot.
    QByteArray name;
    QByteArray program;

    bool operator==(const ProcessNames&) const = default;
};

// Keeps a name that has not changed rather than making it again: most processes have not changed since the last look.
void keep(QByteArray& name, std::string_view now)
{
    if (QByteArrayView(name) != QByteArrayView(now.data(), qsizetype(now.size())))
        name = QByteArray(now.data(), qsizetype(now.size()));
}

// Reads them over `names`. False when the process has gone.
bool readNames(int folder, std::string_view pid, ProcessNames& names)
{
    std::string path(pid); // Short enough to be made without an allocation.
    const int file = openat(folder, path.append("/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    std::array<char, 1024> text{};
    const ssize_t size = read(file, text.data(), text.size());
    close(file);
    const std::string_view stat(text.data(), std::size_t(std::max<ssize_t>(size, 0)));
    const std::size_t nameStart = stat.find('('), nameEnd = stat.rfind(')');
    if (nameStart == std::string_view::npos || nameEnd == std::string_view::npos || nameEnd < nameStart)
        return false;
    // The start time is the 22nd field, the 20th after the name.
    std::size_t field = nameEnd + 2;
    for (int skipped = 0; skipped < 19 && field < stat.size(); ++skipped)
        field = std::min(stat.find(' ', field), stat.size()) + 1;
    if (field >= stat.size()
        || std::from_chars(stat.data() + field, stat.data() + stat.size(), names.startTime).ec != std::errc())
        return false;
    keep(names.name, stat.substr(nameStart + 1, nameEnd - nameStart - 1));

    std::array<char, PATH_MAX> program{};
    const ssize_t length =
        readlinkat(folder, path.replace(pid.size(), path.npos, "/exe").c_str(), program.data(), program.size());
    keep(names.program, std::string_view(program.data(), std::size_t(std::max<ssize_t>(length, 0))));
    return true;
}

double secondsSinceBoot()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A desktop moves an application into its unit only once it has started it.
constexpr double unitSettlesWithin = 5;

struct SeenProcess {
    ProcessNames names;
    QString id;
    bool isSettled = false; // Identified, or looked at when it was old enough to be in its unit.
    bool isSeen = false; // At the latest look.
};

// What the last scan found of each process, read again only for a process that has changed.
struct ProcessTable {
    std::mutex mutex;
    std::unordered_map<qint64, SeenProcess> processes;
    std::shared_ptr<const std::vector<DesktopEntry>> entries; // Those that the identifiers come from.
};

ProcessTable& processTable()
{
    static auto* const table = new ProcessTable; // Never destroyed: another thread may scan while the process exits.
    return *table;
}

QString applicationOf(qint64 pid, const ProcessNames& names, const QString& ownUnit)
{
    if (names.program.isEmpty()) // Ended, and only waiting for its parent to notice.
        return {};
    if (const KnownApplication* known =
            knownAmong({plainName(QString::fromUtf8(names.program)), QString::fromUtf8(names.name).trimmed()}))
        return known->id;
    const QString launched = launchedAs(pid);
    if (launched.isEmpty() || launched == ownUnit)
        return {};
    const auto entry = findEntry(launched);
    return entry && entry->isListed ? idOf(*entry) : QString();
}

// The identifier of each of the user's processes that belongs to an application, by pid.
std::vector<std::pair<qint64, QString>> applicationsOfUser()
{
    ProcessTable& table = processTable();
    const std::scoped_lock lock(table.mutex);
    if (auto entries = desktopEntries(); entries != table.entries) {
        table.processes.clear();
        table.entries = std::move(entries);
    }
    const QString ownUnit = launchedAs(getpid());
    const double now = secondsSinceBoot();
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));

    std::vector<std::pair<qint64, QString>> apps;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir("/proc"), closedir);
    while (const dirent* item = folder ? readdir(folder.get()) : nullptr) {
        const std::string_view name(item->d_name);
        qint64 pid = 0;
        struct stat status {};
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc() || pid <= 0
            || fstatat(dirfd(folder.get()), item->d_name, &status, 0) != 0 || status.st_uid != getuid())
            continue;
        SeenProcess& process = table.processes[pid];
        const ProcessNames before = process.names;
        if (!readNames(dirfd(folder.get()), name, process.names))
            continue;
        if (process.names != before || !process.isSettled) {
            process.id = applicationOf(pid, process.names, ownUnit);
            process.isSettled =
                !process.id.isEmpty() || now - double(process.names.startTime) / ticksPerSecond > unitSettlesWithin;
        }
        process.isSeen = true;
        if (!process.id.isEmpty())
            apps.emplace_back(pid, process.id);
    }
    for (auto entry = table.processes.begin(); entry != table.processes.end();)
        entry = std::exchange(entry->second.isSeen, false) ? std::next(entry) : table.processes.erase(entry);
    std::ranges::sort(apps);
    return apps;
}

template <typename Predicate>
std::optional<RunningApp> firstRunning(Predicate accepts)
{
    const std::vector<RunningApp> apps = running();
    const auto found = std::ranges::find_if(apps, accepts, &RunningApp::id);
    return found == apps.end() ? std::nullopt : std::optional(*found);
}

} // namespace

QString identify(const QStringList& names)
{
    QStringList plain;
    for (const QString& name : names) {
        // A well-known identifier may itself end in ".desktop".
        if (const KnownApplication* known = findKnownApplication(name))
            return known->id;
        plain << plainName(name);
    }
    plain.removeAll(QString());
    for (const QString& name : plain) {
        if (const KnownApplication* known = findKnownApplication(name))
            return known->id;
        if (const auto entry = findEntry(name))
            return idOf(*entry);
    }
    return plain.value(0).toLower();
}

QString identifyProcess(qint64 pid)
{
    // Helpers are children or grandchildren; further up lies whatever merely launched the process.
    constexpr int helperDepth = 3;
    const QStringList names = namesOfProcess(pid);
    if (!knownAmong(names) && !findEntry(names.first())) {
        qint64 ancestor = parentOf(pid);
        for (int depth = 0; depth < helperDepth && ancestor > 1 && ancestor != getpid(); ++depth) {
            if (const KnownApplication* known = knownAmong(namesOfProcess(ancestor)))
                return known->id;
            ancestor = parentOf(ancestor);
        }
    }
    return identify(names);
}

bool same(const QString& a, const QString& b)
{
    return equalNames(a, b) || equalNames(identify({a}), identify({b}));
}

AppKind kind(const QString& id)
{
    if (const KnownApplication* known = findKnownApplication(id))
        return known->kind;
    const auto entry = findEntry(id);
    return entry ? kindOf(*entry) : AppKind::other;
}

QString displayName(const QString& id)
{
    if (const KnownApplication* known = findKnownApplication(id))
        return known->name;
    if (const auto entry = findEntry(id))
        return entry->name;
    const bool isReverseDomain = id.count('.') >= 2 && !id.endsWith('.');
    const QString name = isReverseDomain ? id.section('.', -1) : id;
    return name.left(1).toUpper() + name.mid(1);
}

bool isInstalled(const QString& id)
{
    return entryOf(id) || !programOnPath(id).isEmpty();
}

QStringList installed(AppKind kind)
{
    const auto entries = desktopEntries();
    QStringList withEntry;
    for (const DesktopEntry& entry : *entries) {
        if (entry.isListed && kindOf(entry) == kind)
            withEntry << idOf(entry);
    }
    QStringList ids;
    for (const KnownApplication& known : knownApplications()) {
        if (known.kind == kind && (withEntry.contains(known.id) || !programOnPath(known.id).isEmpty()))
            ids << known.id;
    }
    ids += withEntry;
    ids.removeDuplicates();
    return ids;
}

std::vector<RunningApp> running()
{
    std::vector<RunningApp> apps;
    const auto add = [&apps](const QString& id, qint64 pid) {
        if (!id.isEmpty() && pid != getpid() && std::ranges::find(apps, id, &RunningApp::id) == apps.end())
            apps.push_back({id, displayName(id), pid});
    };
    if (const auto desktop = X11Desktop::connect()) {
        for (const DesktopWindow& window : desktop->windows())
            add(window.appID, window.pid);
    }
    for (const auto& [pid, id] : applicationsOfUser())
        add(id, pid);
    std::ranges::sort(
        apps, [](const RunningApp& a, const RunningApp& b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
    return apps;
}

std::optional<RunningApp> findRunning(const QString& id)
{
    return firstRunning([wanted = identify({id})](const QString& other) { return equalNames(wanted, other); });
}

std::optional<RunningApp> findRunning(AppKind wanted)
{
    return firstRunning([wanted](const QString& id) { return kind(id) == wanted; });
}

bool launch(const QString& id)
{
    const auto entry = entryOf(id);
    const QStringList command = entry ? entry->command : QStringList{programOnPath(id)};
    return !command.value(0).isEmpty() && QProcess::startDetached(command.first(), command.mid(1));
}

} // namespace vellmore::applications
