// Where the LV2 bundles are, and a watch on them.
#pragma once

#include "base/MainThread.h"
#include "base/SerialQueue.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <set>

class QFileSystemWatcher;

namespace vellmore::lv2 {

/// The folders searched for bundles, in order: those of LV2_PATH, or else the usual ones. Any thread.
QStringList folders();

/// Tells when a bundle comes into one of `folders()` or goes, when the files of a bundle that came since the watch
/// began are written (a copy may still be under way when it appears), and when a missing folder is made. Made, told and
/// destroyed on the main thread; the folders are read on a queue of its own, and `changed` comes once what is to be
/// watched next is watched.
class FolderWatch {
public:
    explicit FolderWatch(std::function<void()> changed);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

private:
    // On the queue.
    QStringList survey();
    bool concerns(const QString& path) const;
    // On the main thread.
    void watch(const QStringList& wanted);

    std::function<void()> m_changed;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    Lifetime m_lifetime;
    // The queue's own.
    QStringList m_present; ///< The folders that exist.
    std::set<QString> m_bundles;
    std::set<QString> m_arrived; ///< The bundles that came since the start, and whose files are watched too.
    bool m_isStarted = false;
    SerialQueue m_queue{"korvi.lv2-folders"};
};

} // namespace vellmore::lv2
