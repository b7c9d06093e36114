#include "platform/gfx/Workers.h"

#include "platform/threads/ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace vellmore::gfx {
namespace {

/// With both formats to draw, fewer leave a 60 fps picture late on a busy machine. Beyond this, memory is the limit: another
/// helper hardly shortens a picture, the threads spend more of their time waiting for memory, and the encoders need the
/// other cores.
constexpr unsigned mostHelpers = 3;

struct Job {
    const std::function<void(int)>* task = nullptr;
    int count = 0;
    std::atomic<int> next = 0;
    std::atomic<int> done = 0;

    /// A thread that wakes late finds nothing left and never touches `task`, which may be gone by then.
    void work()
    {
        for (int index = next++; index < count; index = next++) {
            (*task)(index);
            if (++done == count)
                done.notify_one();
        }
    }
};

class Workers {
public:
    Workers()
    {
        for (unsigned i = 0; i < std::min(mostHelpers, std::thread::hardware_concurrency() / 2); ++i)
            m_threads.emplace_back([this](const std::stop_token& stop) { serve(stop); });
    }

    void run(const std::shared_ptr<Job>& job)
    {
        const bool shared = offer(job);
        job->work();
        for (int done = job->done; done < job->count; done = job->done)
            job->done.wait(done);
        if (shared) {
            const std::lock_guard guard(m_lock);
            m_job.reset();
        }
    }

private:
    bool offer(const std::shared_ptr<Job>& job)
    {
        {
            const std::lock_guard guard(m_lock);
            if (m_job)
                return false;
            m_job = job;
        }
        m_offered.notify_all();
        return true;
    }

    void serve(const std::stop_token& stop)
    {
        pthread_setname_np(pthread_self(), "korvi.raster");
        threads::raisePriority(threads::Started::ordinary); // the program waits for them
        std::unique_lock guard(m_lock);
        while (m_offered.wait(guard, stop, [this] { return m_job && m_job->next < m_job->count; })) {
            const std::shared_ptr<Job> job = m_job;
            guard.unlock();
            job->work();
            guard.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable_any m_offered;
    std::shared_ptr<Job> m_job;
    std::vector<std::jthread> m_threads;
};

} // namespace

void inParallel(int count, const std::function<void(int)>& task)
{
    if (count == 1) {
        task(0);
        return;
    }
    static Workers workers;
    const auto job = std::make_shared<Job>();
    job->task = &task;
    job->count = count;
    workers.run(job);
}

} // namespace vellmore::gfx
