#include "live/LiveRecovery.h"

#include "base/AppInfo.h"
#include "base/AppPaths.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/SerialQueue.h"

#include <QFile>
#include <QScopeGuard>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellmore::LiveRecovery {
namespace {

constexpr qint64 restartWindowSeconds = 600;
constexpr std::size_t restartsAllowed = 3;
constexpr qint64 oldestLiveSeconds = 12 * 3600;

// The file counts seconds from the first of January 2001, UTC.
constexpr qint64 referenceMilliseconds = 978'307'200'000;
constexpr double farthestSeconds = 1e11;

// What varies comes in as arguments, so no path can change what the script does.
constexpr const char* watcherScript = R"(while kill -0 "$1"; do sleep 1; done; sleep 2; [ -e "$2" ] && exec "$3")";

QString markerFile()
{
    return AppPaths::support() + "/live-session.json";
}

double encodeDate(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - referenceMilliseconds) / 1000;
}

std::optional<QDateTime> decodeDate(const Json& json)
{
    const auto seconds = asDouble(json);
    if (!seconds || std::abs(*seconds) > farthestSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(referenceMilliseconds + qRound64(*seconds * 1000));
}

// The marker is written, and flushed to the disk, on a thread of its own: a scene change must not wait for a busy disk.
// Ending and resuming a live wait for what is still to be written, so that the marker never outlives its live.
SerialQueue& markerQueue()
{
    static SerialQueue queue("korvi.recovery");
    return queue;
}

std::optional<Marker> readMarker(const QString& path)
{
    const Json json = parseJson(readFile(path).value_or(QByteArray())).value_or(Json());
    const auto sceneID = Uuid::parse(asString(member(json, "sceneID")).value_or(""));
    const auto startedAt = decodeDate(member(json, "startedAt"));
    const Json& restarts = member(json, "restarts");
    if (!sceneID || !startedAt || !restarts.is_array())
        return std::nullopt;
    Marker marker{*sceneID, *startedAt};
    for (const Json& entry : restarts) {
        const auto restart = decodeDate(entry);
        if (!restart)
            return std::nullopt;
        marker.restarts.push_back(*restart);
    }
    return marker;
}

void writeMarker(const QString& path, const Marker& marker)
{
    Json restarts = Json::array();
    for (const QDateTime& restart : marker.restarts)
        restarts.push_back(encodeDate(restart));
    const Json json{{"sceneID", marker.sceneID.toString()}, {"startedAt", encodeDate(marker.startedAt)}, {"restarts", restarts}};
    writeFileAtomically(path, dumpJson(json));
}

// One watcher serves all the lives of this process: each further one would start the program once more.
void startWatcher()
{
    static std::optional<qint64> watcher;
    if (!watcher || waitpid(pid_t(*watcher), nullptr, WNOHANG) != 0)
        watcher = spawnWatcher(getpid(), markerFile(), programFolder() + "/KorviStudio");
}

} // namespace

void liveStarted(const Uuid& sceneID, const std::optional<Marker>& previous, const QDateTime& now)
{
    Marker marker = previous.value_or(Marker{.startedAt = now});
    marker.sceneID = sceneID;
    markerQueue().sync([&, path = markerFile()] { writeMarker(path, marker); });
    startWatcher();
}

void sceneChanged(const Uuid& sceneID)
{
    markerQueue().post([sceneID, path = markerFile()] {
        if (auto marker = readMarker(path)) {
            marker->sceneID = sceneID;
            writeMarker(path, *marker);
        }
    });
}

void liveEnded()
{
    markerQueue().sync([path = markerFile()] { QFile::remove(path); });
}

std::optional<Marker> pendingResume(const QDateTime& now)
{
    markerQueue().sync();
    auto marker = readMarker(markerFile());
    if (!marker)
        return std::nullopt;
    std::erase_if(marker->restarts, [&](const QDateTime& restart) { return restart.secsTo(now) >= restartWindowSeconds; });
    if (marker->restarts.size() >= restartsAllowed || marker->startedAt.secsTo(now) >= oldestLiveSeconds) {
        liveEnded();
        return std::nullopt;
    }
    marker->restarts.push_back(now);
    return marker;
}

std::optional<qint64> spawnWatcher(qint64 processID, const QString& markerPath, const QString& program)
{
    // It inherits no descriptor: a listening socket or the single-instance lock would keep the next run from starting.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const auto releaseFiles = qScopeGuard([&] { posix_spawn_file_actions_destroy(&files); });
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&files, standard, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);

    // In a session of its own, so that what ends the program spares it, and with ordinary signals for the next run.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const auto releaseAttributes = qScopeGuard([&] { posix_spawnattr_destroy(&attributes); });
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigfillset(&signalSet);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<QByteArray> words{"/bin/sh", "-c", watcherScript, "vellmore-recovery", QByteArray::number(processID),
        QFile::encodeName(markerPath), QFile::encodeName(program)};
    std::vector<char*> arguments;
    for (QByteArray& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);

    pid_t watcher = 0;
    if (posix_spawn(&watcher, arguments[0], &files, &attributes, arguments.data(), environ) != 0)
        return std::nullopt;
    return watcher;
}

} // namespace vellmore::LiveRecovery
