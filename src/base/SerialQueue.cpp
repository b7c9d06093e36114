#include "base/SerialQueue.h"

#include <cerrno>
#include <future>
#include <limits>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vellmore {
namespace {

// Read as the program loads, before any of its threads is raised for the live.
const int programNice = [] {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}();

} // namespace

void nameThisThread(const std::string& label)
{
    pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
}

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label))
{
}

SerialQueue::~SerialQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::post(std::function<void()> job)
{
    (void)tryPost(std::numeric_limits<std::size_t>::max(), std::move(job));
}

bool SerialQueue::tryPost(std::size_t limit, std::function<void()> job)
{
    const std::lock_guard lock(m_mutex);
    if (m_jobs.size() >= limit)
        return false;
    m_jobs.push_back(std::move(job));
    if (!m_closing && !m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_wake.notify_one();
    return true;
}

void SerialQueue::sync(const std::function<void()>& job)
{
    if (isCurrent())
        return job();
    // Owned by the posted job alone, so that discarding it also ends the wait.
    auto task = std::make_shared<std::packaged_task<void()>>(job);
    const auto done = task->get_future();
    post([task = std::move(task)] { (*task)(); });
    done.wait();
}

void SerialQueue::discardPending()
{
    std::deque<std::function<void()>> discarded;
    const std::lock_guard lock(m_mutex);
    discarded.swap(m_jobs);
}

std::size_t SerialQueue::pending() const
{
    const std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

namespace {
thread_local const SerialQueue* runningQueue = nullptr;
}

bool SerialQueue::isCurrent() const
{
    return runningQueue == this;
}

void SerialQueue::run()
{
    nameThisThread(m_label);
    // A new thread takes the nice value of the one that started it, or 0 when that one was raised with a reset on fork. A
    // queue started by a thread of the live does ordinary work, at the nice value that the program was started at.
    setpriority(PRIO_PROCESS, gettid(), programNice);
    runningQueue = this;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace vellmore
