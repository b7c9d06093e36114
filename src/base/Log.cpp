#include "base/Log.h"

#include "base/AppPaths.h"
#include "base/SerialQueue.h"

#include <QDateTime>
#include <QFile>

namespace vellmore {
namespace {

constexpr qint64 largestLog = 1'000'000;
constexpr std::size_t mostWaitingLines = 1000;

SerialQueue& queue()
{
    // Never destroyed: other threads may still log while the process ends.
    static auto* instance = new SerialQueue("korvi.log");
    return *instance;
}

} // namespace

void appendLog(const QString& fileName, const QString& message)
{
    const QString line = QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss +0000 ") + message + '\n';
    (void)queue().tryPost(mostWaitingLines, [path = AppPaths::support() + '/' + fileName, bytes = line.toUtf8()] {
        QFile file(path);
        if (file.size() > largestLog)
            file.remove();
        if (file.open(QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
            file.write(bytes);
    });
}

void flushLogs()
{
    queue().sync();
}

} // namespace vellmore
