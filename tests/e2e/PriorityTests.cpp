// Which of the program's threads go ahead of the other programs on a busy machine.
#include "base/AppPaths.h"
#include "base/Files.h"
#include "support/TestCamera.h"
#include "support/studio/Studio.h"

#include <QDir>

namespace vellmore::test {
namespace {

const QSet<QString> liveThreads{"korvi.render", "korvi.raster", "korvi.mixer", "korvi.stream", "korvi.encode", "korvi.audio"};
const QString shortfall = "rather than -10";

// Each thread's name with its nice value.
std::multimap<QString, int> threadNiceness(qint64 pid)
{
    std::multimap<QString, int> niceness;
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = readFile(tasks + '/' + task + "/stat").value_or(QByteArray());
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue; // the thread ended meanwhile
        // The fields after the name begin with the third; the nice value is the nineteenth.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        niceness.emplace(QString::fromUtf8(stat.mid(open + 1, close - open - 1)), fields.value(16).toInt());
    }
    return niceness;
}

int linesSaying(const QString& fileName, const QString& text)
{
    return int(readFile(AppPaths::support() + '/' + fileName).value_or(QByteArray()).count(text.toUtf8()));
}

} // namespace

// Run as root or with CAP_SYS_NICE, as the suite is: the first case needs the right that the second takes away.
TEST(Priority, PutsTheLiveAheadOfOtherWorkAsFarAsItMay)
{
    const TestCamera camera({});
    const struct {
        const char* name;
        QStringList launcher;
        int liveNice;
    } cases[] = {
        {"allowed", {}, -10},
        {"refused", {"setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice", "--"}, 0},
    };
    for (const auto& [name, launcher, liveNice] : cases) {
        SCOPED_TRACE(name);
        const RtmpServer server;
        AppSettings settings = Studio::plainSettings();
        Studio::addDestination(settings, Platform::twitch, CanvasFormat::horizontal, server.url());
        Studio studio(settings, {}, launcher);
        Studio::perform("live");
        Studio::perform("replay");
        ASSERT_TRUE(waitUntil([&] { return server.recordedSeconds("twitch") > 2; }, 60));
        const std::multimap<QString, int> niceness = threadNiceness(studio.process().pid());
        for (const QString& thread : liveThreads)
            EXPECT_TRUE(niceness.contains(thread)) << thread.toStdString();
        for (const auto& [thread, nice] : niceness) {
            if (liveThreads.contains(thread)) {
                EXPECT_EQ(nice, liveNice) << thread.toStdString();
            } else if (thread.startsWith("korvi", Qt::CaseInsensitive)) { // the main thread, the replay's encoder, queues
                EXPECT_EQ(nice, 0) << thread.toStdString();
            }
        }
        EXPECT_EQ(studio.quit(), 0);
        EXPECT_EQ(linesSaying("timing-debug.log", shortfall), liveNice == 0 ? 1 : 0);
        QFile::remove(AppPaths::support() + "/timing-debug.log");
    }
}

} // namespace vellmore::test
