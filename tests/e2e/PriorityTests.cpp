// Which of the program's threads go ahead of the other programs on a busy machine.
#include "base/AppPaths.h"
#include "base/Files.h"
#include "support/TestCamera.h"
#include "support/studio/Studio.h"

#include <QDir>

#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace vellmore::test {
namespace {

const QSet<QString> liveThreads{
    "korvi.render", "korvi.raster", "korvi.mixer", "korvi.stream", "korvi.encode", "korvi.audio", "korvi.sound"};
// Those that carry sound from one of PipeWire's cycles to the next.
const QSet<QString> soundThreads{"korvi.mixer", "korvi.audio", "korvi.sound"};
const QString shortfall = "rather than -10";

struct Scheduling {
    int nice = 0;
    int policy = SCHED_OTHER;
};

// Each thread's name with its nice value and scheduling policy.
std::multimap<QString, Scheduling> threadScheduling(qint64 pid)
{
    std::multimap<QString, Scheduling> scheduling;
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = readFile(tasks + '/' + task + "/stat").value_or(QByteArray());
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue; // the thread ended meanwhile
        // The fields after the name begin with the third; the nice value is the nineteenth, the policy the forty-first.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        scheduling.emplace(QString::fromUtf8(stat.mid(open + 1, close - open - 1)),
            Scheduling{.nice = fields.value(16).toInt(), .policy = fields.value(38).toInt()});
    }
    return scheduling;
}

// The nice value that this process was started at, which the studio inherits: a suite run under `nice` starts it higher.
int startingNice()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

// How near to -10 a thread that starts at `start` may go without CAP_SYS_NICE: as far as RLIMIT_NICE lets it, which for
// most users is not at all.
int niceWithinLimit(int start)
{
    rlimit limit{};
    const int lowest = getrlimit(RLIMIT_NICE, &limit) == 0 ? 20 - int(std::min<rlim_t>(limit.rlim_cur, 40)) : 20;
    return std::min(start, std::max(-10, lowest));
}

// How near to -10 a thread of a program started from here may go: all the way as root or with CAP_SYS_NICE, else within
// the limit. Tried on a thread of its own, which then ends.
int reachableNice(int start)
{
    bool reachesAll = false;
    std::thread([&] { reachesAll = setpriority(PRIO_PROCESS, gettid(), -10) == 0; }).join();
    return reachesAll ? std::min(start, -10) : niceWithinLimit(start);
}

// Whether a thread of a program started from here may take the real-time class: as root or with CAP_SYS_NICE, or with an
// RLIMIT_RTPRIO.
bool reachesRealTime()
{
    bool reached = false;
    std::thread([&] {
        const sched_param parameters{.sched_priority = 1};
        reached = sched_setscheduler(0, SCHED_FIFO, &parameters) == 0;
    }).join();
    return reached;
}

int linesSaying(const QString& fileName, const QString& text)
{
    return int(readFile(AppPaths::support() + '/' + fileName).value_or(QByteArray()).count(text.toUtf8()));
}

} // namespace

// As root or with CAP_SYS_NICE, the first case has the right that the second takes away; an ordinary user without a nice
// limit has it in neither, and the first case then shows that the program goes on, and says so once.
TEST(Priority, PutsTheLiveAheadOfOtherWorkAsFarAsItMay)
{
    const TestCamera camera({});
    const MicrophoneTone tone(440, 0.25);
    const int start = startingNice();
    const struct {
        const char* name;
        QStringList launcher;
        int liveNice;
        bool isRealTime;
    } cases[] = {
        {"allowed", {}, reachableNice(start), reachesRealTime()},
        {"refused", {"setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice", "--"}, niceWithinLimit(start), false},
    };
    for (const auto& [name, launcher, liveNice, isRealTime] : cases) {
        SCOPED_TRACE(name);
        const RtmpServer server;
        AppSettings settings = Studio::plainSettings();
        settings.micSource = "mic";
        Studio::addDestination(settings, Platform::twitch, CanvasFormat::horizontal, server.url());
        Studio studio(settings, {}, launcher);
        Studio::perform("live");
        Studio::perform("replay");
        ASSERT_TRUE(waitUntil([&] { return server.recordedSeconds("twitch") > 2; }, 60));
        const std::multimap<QString, Scheduling> scheduling = threadScheduling(studio.process().pid());
        for (const QString& thread : liveThreads)
            EXPECT_TRUE(scheduling.contains(thread)) << thread.toStdString();
        for (const auto& [thread, scheduled] : scheduling) {
            if (liveThreads.contains(thread)) {
                EXPECT_EQ(scheduled.nice, liveNice) << thread.toStdString();
            } else if (thread.startsWith("korvi", Qt::CaseInsensitive)) { // the main thread, the replay's encoder, queues
                EXPECT_EQ(scheduled.nice, start) << thread.toStdString();
            }
            const bool carriesSound = soundThreads.contains(thread);
            EXPECT_EQ(scheduled.policy, carriesSound && isRealTime ? SCHED_FIFO : SCHED_OTHER) << thread.toStdString();
        }
        EXPECT_EQ(studio.quit(), 0);
        EXPECT_EQ(linesSaying("timing-debug.log", shortfall), liveNice <= -10 ? 0 : 1);
        QFile::remove(AppPaths::support() + "/timing-debug.log");
    }
}

} // namespace vellmore::test
