#include "platform/threads/ThreadPriority.h"

#include "base/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vellmore::threads {
namespace {

constexpr int wantedNice = -10;
// PipeWire's own data threads run at 88 by default, and ours hand sound to them.
constexpr int wantedRealTime = 70;

// Without CAP_SYS_NICE a thread may go down to 20 minus RLIMIT_NICE.
int lowestAllowedNice()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0)
        return 20;
    return 20 - int(std::min<rlim_t>(limit.rlim_cur, 40));
}

void reportShortfall(int nice)
{
    static std::atomic_flag told;
    if (!told.test_and_set())
        appendLog("timing-debug.log",
            QString("the live's threads run at nice %1 rather than %2: this user may go no lower").arg(nice).arg(wantedNice));
}

} // namespace

void raisePriority(Started started)
{
    const pid_t thread = gettid();
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current > wantedNice && setpriority(PRIO_PROCESS, thread, wantedNice) != 0) {
        const int allowed = std::max(wantedNice, lowestAllowedNice());
        const bool raised = allowed < current && setpriority(PRIO_PROCESS, thread, allowed) == 0;
        reportShortfall(raised ? allowed : current);
    }
    if (started == Started::ordinary) {
        // Keeps the policy that the thread has, and the nice value just set.
        sched_param parameters{};
        const int policy = sched_getscheduler(0);
        if (policy >= 0 && sched_getparam(0, &parameters) == 0)
            sched_setscheduler(0, policy | SCHED_RESET_ON_FORK, &parameters);
    }
}

void raiseToRealTime()
{
    raisePriority(Started::ordinary);
    rlimit limit{};
    const int allowed = getrlimit(RLIMIT_RTPRIO, &limit) == 0 ? int(std::min<rlim_t>(limit.rlim_cur, wantedRealTime)) : 0;
    for (const int priority : {wantedRealTime, allowed}) {
        const sched_param parameters{.sched_priority = priority};
        if (priority > 0 && sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters) == 0)
            return;
    }
}

void lowerPriority()
{
    constexpr int niceness = 10;
    // Never higher than where the thread is: a program started at a lower priority keeps it.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, gettid());
    if (errno == 0 && current < niceness)
        setpriority(PRIO_PROCESS, gettid(), niceness);
}

} // namespace vellmore::threads
