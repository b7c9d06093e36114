// The one clock that stamps frames and sound, and the timers of the main thread.
#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>

namespace vellmore {

// Nanoseconds of CLOCK_MONOTONIC.
using HostTime = std::int64_t;
inline constexpr HostTime hostTicksPerSecond = 1'000'000'000;

HostTime hostTime();
// Rounded, and held far from overflow; not-a-number gives 0.
HostTime toHostTicks(double seconds);
constexpr double toSeconds(HostTime ticks)
{
    return static_cast<double>(ticks) / hostTicksPerSecond;
}
inline double hostSeconds()
{
    return toSeconds(hostTime());
}

// A scheduled call. Destroying or replacing the timer cancels it, also from inside the call.
class [[nodiscard]] Timer {
public:
    Timer() = default;
    Timer(Timer&&) = default;
    Timer& operator=(Timer&&) = default;

    void cancel() { m_job.reset(); }
    // False once cancelled, and from the moment a single shot starts to run.
    bool isActive() const { return m_job && m_job->call; }

private:
    friend class Scheduler;
    struct Job {
        std::function<void()> call;
        double due = 0;
        double interval = 0;
    };
    std::shared_ptr<Job> m_job;
};

// Logic that waits takes a Scheduler, so that a test can move time by hand. Timers are made and fire on the main thread.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    static Scheduler& main();

    virtual double now() const = 0; // seconds; never goes back
    virtual QDateTime date() const = 0;

    Timer after(double seconds, std::function<void()> call);
    // The first call comes after one interval. Calls that were missed are not made up for.
    Timer every(double seconds, std::function<void()> call);

protected:
    virtual void wakeAfter(double seconds, std::function<void()> wake) = 0;

private:
    Timer start(Timer::Job job);
    void arm(const std::shared_ptr<Timer::Job>& job);
};

} // namespace vellmore
