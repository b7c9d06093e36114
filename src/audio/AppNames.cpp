// The remembered list, shared by all threads, and the watch that keeps it fresh.
#include "audio/AppNames.h"

#include "base/Published.h"

#include <QCoreApplication>
#include <QThread>

namespace vellmore::AppNames {
namespace {

constexpr double watchInterval = 2;
constexpr double oldestUseful = 3 * watchInterval;

struct Cache {
    std::mutex mutex;
    std::vector<App> apps;
    std::optional<double> scannedAt;
    Published<int> revision = 0; // main thread
};

// Never destroyed: PipeWire's thread may still ask while the process exits.
Cache& cache()
{
    static auto* const instance = new Cache;
    return *instance;
}

std::vector<App> scan()
{
    std::vector<App> apps = applications::running();
    const std::scoped_lock lock(cache().mutex);
    cache().scannedAt = hostSeconds();
    return cache().apps = std::move(apps);
}

} // namespace

std::vector<App> running()
{
    if (qApp && QThread::currentThread() == qApp->thread())
        (void)cache().revision();
    {
        const std::scoped_lock lock(cache().mutex);
        if (cache().scannedAt && hostSeconds() - *cache().scannedAt < oldestUseful)
            return cache().apps;
    }
    return scan();
}

bool isRunning(const QString& id)
{
    return std::ranges::count(running(), applications::identify({id}), &App::id) > 0;
}

QString name(const QString& id)
{
    return applications::displayName(id);
}

Watch::Watch(Scheduler& scheduler, std::function<void()> onChange)
    : m_onChange(std::move(onChange))
    , m_timer(scheduler.every(watchInterval, [this] { look(); }))
{
    look();
}

void Watch::look()
{
    const auto announce = m_lifetime.onMain([this](const std::vector<App>& apps) {
        if (std::exchange(m_announced, apps) == apps)
            return;
        cache().revision = cache().revision() + 1;
        m_onChange();
    });
    (void)m_queue.tryPost(1, [announce] { announce(scan()); });
}

} // namespace vellmore::AppNames
