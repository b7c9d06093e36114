// A thread that runs jobs one at a time, in order. It starts with the first job. Any thread may post.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vellmore {

// Names the calling thread for debuggers and profilers (Linux keeps 15 characters).
void nameThisThread(const std::string& label);

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs what is still waiting, then joins: declare the queue after the members that its jobs use.
    ~SerialQueue();

    void post(std::function<void()> job);
    // For streams of frames or sound: refuses the job when `limit` are already waiting.
    [[nodiscard]] bool tryPost(std::size_t limit, std::function<void()> job);
    // Waits for everything posted before, and for `job`. From the queue itself, runs `job` at once.
    void sync(const std::function<void()>& job = [] {});
    void discardPending();

    std::size_t pending() const;
    bool isCurrent() const;

private:
    void run();

    const std::string m_label;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_closing = false;
    std::thread m_thread;
};

} // namespace vellmore
