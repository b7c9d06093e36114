#include "platform/desktop/MainLoopWatch.h"
#include "support/Support.h"

#include <QTimer>

#include <thread>

namespace vellmore::test {

// The test's own loop is the studio's: Qt on GLib.
TEST(MainLoopWatch, TellsTheLongestTurnAndStartsAfreshEachTime)
{
    constexpr auto blocked = std::chrono::milliseconds(300);
    desktop::MainLoopWatch watch;
    runFor(0.2);
    ASSERT_TRUE(watch.takeLongestTurnMs().has_value());

    bool done = false;
    QTimer::singleShot(10, [&] {
        std::this_thread::sleep_for(blocked);
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    runFor(0.1);
    const double longest = *watch.takeLongestTurnMs();
    EXPECT_GE(longest, double(blocked.count()));
    runFor(0.2);
    EXPECT_LT(*watch.takeLongestTurnMs(), longest);
}

} // namespace vellmore::test
