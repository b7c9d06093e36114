// The folders that lilv reads, and a watch on them through the kernel's file notifications.
#include "platform/plugins/Lv2Folders.h"

#include <QDir>
#include <QFileSystemWatcher>

#include <lilv/lilv.h>

#include <dlfcn.h>

namespace vellmore::lv2 {
namespace {

// Those that lilv reads without LV2_PATH. Its own library's folder is the system's one for this processor.
QStringList usualFolders()
{
    QStringList all = {QDir::homePath() + "/.lv2"};
    Dl_info library{};
    if (dladdr(reinterpret_cast<void*>(&lilv_world_new), &library) != 0 && library.dli_fname)
        all << QFileInfo(QString::fromLocal8Bit(library.dli_fname)).absolutePath() + "/lv2";
    all << "/usr/lib/lv2"
        << "/usr/local/lib/lv2";
    all.removeDuplicates();
    return all;
}

// Where a missing folder will show up.
QString nearestExisting(QString path)
{
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            return {};
        path = parent;
    }
    return path;
}

QStringList entries(const QString& folder, QDir::Filters filter)
{
    QStringList paths;
    for (const QString& name : QDir(folder).entryList(filter | QDir::NoDotAndDotDot | QDir::Hidden))
        paths << folder + '/' + name;
    return paths;
}

} // namespace

QStringList folders()
{
    const QString path = qEnvironmentVariable("LV2_PATH");
    if (path.isEmpty())
        return usualFolders();
    QStringList all;
    for (QString folder : path.split(':', Qt::SkipEmptyParts)) {
        if (folder == "~" || folder.startsWith("~/"))
            folder = QDir::homePath() + folder.mid(1);
        all << QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    }
    all.removeDuplicates();
    return all;
}

FolderWatch::FolderWatch(std::function<void()> changed)
    : m_changed(std::move(changed))
    , m_watcher(std::make_unique<QFileSystemWatcher>())
{
    const auto noticed = [this](const QString& path) {
        m_queue.post([this, path, told = m_lifetime.onMain([this](const QStringList& wanted) {
            // Before the reading that `m_changed` starts, so that what is written after it is noticed too.
            watch(wanted);
            m_changed();
        })] {
            if (concerns(path))
                told(survey());
        });
    };
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(), noticed);
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watcher.get(), noticed);
    m_queue.post([this, told = m_lifetime.onMain([this](const QStringList& wanted) { watch(wanted); })] {
        told(survey());
        m_isStarted = true;
    });
}

FolderWatch::~FolderWatch() = default;

QStringList FolderWatch::survey()
{
    QStringList wanted;
    std::set<QString> bundles;
    m_present.clear();
    for (const QString& folder : folders()) {
        if (!QFileInfo(folder).isDir()) {
            wanted << nearestExisting(folder);
            continue;
        }
        m_present << folder;
        wanted << folder;
        for (const QString& bundle : entries(folder, QDir::Dirs)) {
            bundles.insert(bundle);
            if (m_isStarted && !m_bundles.contains(bundle))
                m_arrived.insert(bundle);
        }
    }
    m_bundles = std::move(bundles);
    std::erase_if(m_arrived, [this](const QString& bundle) { return !m_bundles.contains(bundle); });
    for (const QString& bundle : m_arrived)
        wanted << bundle << entries(bundle, QDir::Files);
    return wanted;
}

bool FolderWatch::concerns(const QString& path) const
{
    const auto isInFolder = [&](const QString& folder) { return path == folder || path.startsWith(folder + '/'); };
    const auto isMadeNow = [this](const QString& folder) { return !m_present.contains(folder) && QFileInfo(folder).isDir(); };
    // A folder above a missing one changes for many other reasons.
    return std::ranges::any_of(m_present, isInFolder) || std::ranges::any_of(folders(), isMadeNow);
}

void FolderWatch::watch(const QStringList& wanted)
{
    const QStringList watched = m_watcher->directories() + m_watcher->files();
    QStringList fresh;
    for (const QString& path : wanted) {
        if (!path.isEmpty() && !watched.contains(path) && !fresh.contains(path))
            fresh << path;
    }
    if (!fresh.isEmpty())
        m_watcher->addPaths(fresh);
}

} // namespace vellmore::lv2
