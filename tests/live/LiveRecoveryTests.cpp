// The marker of a running live, and the watcher that starts the program again.
#include "base/AppPaths.h"
#include "base/Files.h"
#include "base/Json.h"
#include "live/LiveRecovery.h"
#include "support/FileLease.h"
#include "support/Support.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>

namespace vellmore::test {
namespace {

QString markerFile()
{
    return AppPaths::support() + "/live-session.json";
}

const QDateTime start = QDateTime::fromString("2001-01-02T00:00:00Z", Qt::ISODate);

TEST(LiveRecovery, TheMarkerFollowsTheLive)
{
    const Uuid first = Uuid::create(), second = Uuid::create();
    LiveRecovery::sceneChanged(first);
    EXPECT_FALSE(QFile::exists(markerFile()));

    LiveRecovery::liveStarted(first, std::nullopt, start);
    LiveRecovery::sceneChanged(second);
    const Json written{{"sceneID", second.toString()}, {"startedAt", 86400}, {"restarts", Json::array()}};
    EXPECT_TRUE(waitUntil([&] { return parseJson(readFile(markerFile()).value_or("")) == written; }));
    EXPECT_EQ(LiveRecovery::pendingResume(start.addSecs(43199)), (LiveRecovery::Marker{second, start, {start.addSecs(43199)}}));
    EXPECT_FALSE(LiveRecovery::pendingResume(start.addSecs(43200)));
    EXPECT_FALSE(QFile::exists(markerFile()));

    writeFileAtomically(markerFile(), R"({"sceneID":")" + first.toString().toUtf8() + R"(","startedAt":86400})");
    EXPECT_FALSE(LiveRecovery::pendingResume(start));
    EXPECT_TRUE(QFile::exists(markerFile()));
    LiveRecovery::liveEnded();
    EXPECT_FALSE(QFile::exists(markerFile()));
}

TEST(LiveRecovery, ASceneChangeDoesNotWaitForABusyDisk)
{
    const Uuid second = Uuid::create();
    LiveRecovery::liveStarted(Uuid::create(), std::nullopt, start);
    FileLease lease(markerFile());
    ASSERT_TRUE(lease.isHeld());
    LiveRecovery::sceneChanged(second);
    EXPECT_FALSE(lease.gaveUpByItself()) << "the scene change waited for the disk";

    lease.giveUp();
    EXPECT_EQ(LiveRecovery::pendingResume(start)->sceneID, second);
    LiveRecovery::liveEnded();
    EXPECT_FALSE(QFile::exists(markerFile()));
}

TEST(LiveRecovery, ResumesAtMostThreeTimesInTenMinutes)
{
    LiveRecovery::liveStarted(Uuid::create(), std::nullopt, start);
    for (const int second : {10, 20, 30, 610}) {
        const auto marker = LiveRecovery::pendingResume(start.addSecs(second));
        ASSERT_TRUE(marker) << second;
        EXPECT_EQ(marker->startedAt, start);
        LiveRecovery::liveStarted(marker->sceneID, marker, start.addSecs(second));
    }
    EXPECT_FALSE(LiveRecovery::pendingResume(start.addSecs(615)));
    EXPECT_FALSE(QFile::exists(markerFile()));
}

TEST(LiveRecovery, TheWatcherRelaunchesOnlyWhereTheMarkerRemainsAndInheritsNothing)
{
    const QString folder = scratchFolder() + "/a \"b\" $(c)";
    QDir().mkpath(folder);
    const QString program = folder + "/program", marker = folder + "/marker";
    writeFileAtomically(program, "#!/bin/sh\necho run >>\"$0.log\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    writeFileAtomically(marker, "");
    const int lock = open(QFile::encodeName(marker).constData(), O_RDONLY); // not even closed on exec

    ChildProcess studio("sleep", {"1000"});
    const std::vector<qint64> watchers{*LiveRecovery::spawnWatcher(studio.pid(), marker, program),
        *LiveRecovery::spawnWatcher(studio.pid(), folder + "/no marker", program)};
    EXPECT_NE(QFile::symLinkTarget(QString("/proc/%1/fd/%2").arg(watchers[0]).arg(lock)), marker);
    close(lock);
    EXPECT_FALSE(QFile::exists(program + ".log"));

    studio.signal(SIGKILL);
    studio.wait();
    for (const qint64 watcher : watchers)
        ASSERT_TRUE(waitUntil([&] { return waitpid(pid_t(watcher), nullptr, WNOHANG) != 0; }));
    EXPECT_EQ(readFile(program + ".log"), "run\n");
}

TEST(LiveRecovery, SeveralLivesShareOneWatcher)
{
    for (int live = 0; live < 3; ++live) {
        LiveRecovery::liveStarted(Uuid::create(), std::nullopt);
        LiveRecovery::liveEnded();
    }
    const QByteArray children = run("ps", {"-o", "args=", "--ppid", QString::number(getpid())});
    EXPECT_EQ(children.count("vellmore-recovery"), 1);
}

} // namespace
} // namespace vellmore::test
