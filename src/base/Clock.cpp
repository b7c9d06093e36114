#include "base/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace vellmore {
namespace {

class MainScheduler final : public Scheduler {
    double now() const override { return hostSeconds(); }
    QDateTime date() const override { return QDateTime::currentDateTime(); }
    void wakeAfter(double seconds, std::function<void()> wake) override
    {
        const int milliseconds = static_cast<int>(std::min(std::ceil(seconds * 1000), 2e9));
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, QCoreApplication::instance(), std::move(wake));
    }
};

} // namespace

HostTime hostTime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * hostTicksPerSecond + now.tv_nsec;
}

HostTime toHostTicks(double seconds)
{
    constexpr double limit = 2e9;
    return std::isnan(seconds) ? 0 : std::llround(std::clamp(seconds, -limit, limit) * hostTicksPerSecond);
}

Scheduler& Scheduler::main()
{
    static MainScheduler scheduler;
    return scheduler;
}

Timer Scheduler::after(double seconds, std::function<void()> call)
{
    return start({.call = std::move(call), .due = now() + seconds});
}

Timer Scheduler::every(double seconds, std::function<void()> call)
{
    return start({.call = std::move(call), .due = now() + seconds, .interval = seconds});
}

Timer Scheduler::start(Timer::Job job)
{
    Timer timer;
    timer.m_job = std::make_shared<Timer::Job>(std::move(job));
    arm(timer.m_job);
    return timer;
}

void Scheduler::arm(const std::shared_ptr<Timer::Job>& pending)
{
    wakeAfter(std::max(0.0, pending->due - now()), [this, weak = std::weak_ptr(pending)] {
        const auto job = weak.lock();
        if (!job)
            return;
        if (job->interval <= 0)
            return std::exchange(job->call, nullptr)();
        job->due += job->interval;
        if (job->due < now())
            job->due = now() + job->interval;
        arm(job);
        job->call();
    });
}

} // namespace vellmore
