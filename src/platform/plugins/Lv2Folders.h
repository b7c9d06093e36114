// Where the LV2 bundles are, and a watch on them.
#pragma once

#include <QStringList>

#include <functional>
#include <memory>
#include <set>

class QFileSystemWatcher;

namespace vellmore::lv2 {

/// The folders searched for bundles, in order: those of LV2_PATH, or else the usual ones. Any thread.
QStringList folders();

/// Tells when a bundle comes into one of `folders()` or goes, when the files of a bundle that came since the watch
/// began are written (a copy may still be under way when it appears), and when a missing folder is made. Main thread.
class FolderWatch {
public:
    explicit FolderWatch(std::function<void()> changed);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

private:
    void watch();
    void noticed(const QString& path);
    bool isInFolders(const QString& path) const;

    std::function<void()> m_changed;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QStringList m_present; ///< The folders that exist.
    std::set<QString> m_bundles;
    std::set<QString> m_arrived; ///< The bundles that came since the start, and whose files are watched too.
    bool m_isStarted = false;
};

} // namespace vellmore::lv2
