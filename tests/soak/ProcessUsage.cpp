#include "soak/ProcessUsage.h"

#include "base/Files.h"

#include <QDir>

#include <unistd.h>

namespace vellmore::test {
namespace {

double queuedSeconds(const QString& process, const QByteArray& threadName)
{
    for (const QString& task : QDir(process + "/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = process + "/task/" + task;
        // The second figure, in nanoseconds.
        if (readFile(folder + "/comm").value_or("").trimmed() == threadName)
            return readFile(folder + "/schedstat").value_or("").split(' ').value(1).toDouble() / 1e9;
    }
    return 0;
}

} // namespace

ProcessUsage ProcessUsage::of(qint64 pid)
{
    const QString folder = "/proc/" + QString::number(pid);
    const QByteArray status = readFile(folder + "/stat").value_or("");
    // Numbered as in proc(5); the second field is a name that may hold spaces.
    const QByteArrayList fields = status.mid(status.lastIndexOf(')') + 2).split(' ');
    const auto field = [&](int number) { return fields.value(number - 3).toDouble(); };
    constexpr int userTime = 14, systemTime = 15, threadCount = 20, residentPages = 24;
    return {.cpuSeconds = (field(userTime) + field(systemTime)) / double(sysconf(_SC_CLK_TCK)),
        .residentMB = field(residentPages) * getpagesize() / (1 << 20),
        .threads = int(field(threadCount)),
        .descriptors = int(QDir(folder + "/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size()),
        .renderQueuedSeconds = queuedSeconds(folder, "korvi.render")};
}

} // namespace vellmore::test
