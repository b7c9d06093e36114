// Brings a live back after a crash. While on air a marker file records the live, and a small watcher process starts the
// program again if it ends with that file still there. Failures are ignored: a live goes on without this net. Main thread.
#pragma once

#include "base/Uuid.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace vellmore::LiveRecovery {

struct Marker {
    Uuid sceneID; // the scene on air
    QDateTime startedAt; // the live's first start, kept across resumes
    std::vector<QDateTime> restarts;
    bool operator==(const Marker&) const = default;
};

// `previous` is the marker of the live being resumed.
void liveStarted(const Uuid& sceneID, const std::optional<Marker>& previous, const QDateTime& now = QDateTime::currentDateTime());
void sceneChanged(const Uuid& sceneID);
void liveEnded();

// At start-up: the live to resume, with this restart counted. A live that is too old or keeps crashing is forgotten.
std::optional<Marker> pendingResume(const QDateTime& now = QDateTime::currentDateTime());

// Starts a process that runs `program` once `processID` has ended, if `markerPath` exists then. Gives its identifier.
std::optional<qint64> spawnWatcher(qint64 processID, const QString& markerPath, const QString& program);

} // namespace vellmore::LiveRecovery
