#include "platform/desktop/Applications.h"

#include "platform/desktop/DesktopEntries.h"
#include "platform/desktop/KnownApplications.h"
#include "platform/desktop/X11Desktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <unistd.h>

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

std::vector<qint64> processesOfUser()
{
    std::vector<qint64> pids;
    for (const QString& name : QDir("/proc").entryList({"[1-9]*"}, QDir::Dirs, QDir::Unsorted)) {
        if (QFileInfo("/proc/" + name).ownerId() == getuid())
            pids.push_back(name.toLongLong());
    }
    std::ranges::sort(pids);
    return pids;
}

QString applicationOfProcess(qint64 pid)
{
    const QStringList names = namesOfProcess(pid);
    if (names.first().isEmpty()) // Ended, and only waiting for its parent to notice.
        return {};
    if (const KnownApplication* known = knownAmong(names))
        return known->id;
    const QString launched = launchedAs(pid);
    if (launched.isEmpty() || launched == launchedAs(getpid()))
        return {};
    const auto entry = findEntry(launched);
    return entry && entry->isListed ? idOf(*entry) : QString();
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
    for (const qint64 pid : processesOfUser())
        add(applicationOfProcess(pid), pid);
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
