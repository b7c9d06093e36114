#include "platform/threads/ThreadPriority.h"
#include "support/Support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace vellmore::test {
namespace {

int niceOfThisThread()
{
    return getpriority(PRIO_PROCESS, gettid());
}

// Work that gives way goes down to its nice value from above it, and stays where it is below it.
TEST(ThreadPriority, GivingWayNeverRaisesAThread)
{
    constexpr int givingWay = 10;
    for (const int wanted : {0, 5, 10, 15, 19}) {
        int before = 0, after = 0;
        std::thread([&] {
            setpriority(PRIO_PROCESS, gettid(), wanted); // below the suite's own, only where the user may
            before = niceOfThisThread();
            threads::lowerPriority();
            after = niceOfThisThread();
        }).join();
        EXPECT_EQ(after, std::max(before, givingWay)) << wanted;
    }
}

} // namespace
} // namespace vellmore::test
