// Makes a file as slow as a stuck disk: for as long as this holds its lease, every other open of the file waits, on any
// thread. It gives the lease up by itself after a while, so that a thread that waits for the open cannot hang the test;
// `gaveUpByItself` then tells that somebody waited that long.
#pragma once

#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace vellmore::test {

class FileLease {
public:
    explicit FileLease(const QString& path)
        : m_file(open(QFile::encodeName(path).constData(), O_RDWR))
    {
        // The signal that asks for the lease is one that nobody minds.
        m_isHeld = m_file >= 0 && fcntl(m_file, F_SETSIG, SIGURG) == 0 && fcntl(m_file, F_SETLEASE, F_WRLCK) == 0;
        if (m_isHeld)
            m_timeOut = std::jthread([this](const std::stop_token& stop) {
                std::mutex mutex;
                std::unique_lock lock(mutex);
                std::condition_variable_any().wait_for(lock, stop, longestHold, [] { return false; });
                m_gaveUpByItself = !stop.stop_requested();
                giveUp();
            });
    }

    ~FileLease()
    {
        m_timeOut = {};
        giveUp();
        if (m_file >= 0)
            close(m_file);
    }

    FileLease(const FileLease&) = delete;
    FileLease& operator=(const FileLease&) = delete;

    bool isHeld() const { return m_isHeld; }
    bool gaveUpByItself() const { return m_gaveUpByItself; }
    void giveUp() { fcntl(m_file, F_SETLEASE, F_UNLCK); }

private:
    static constexpr std::chrono::seconds longestHold{20};

    const int m_file;
    bool m_isHeld = false;
    std::atomic<bool> m_gaveUpByItself = false;
    std::jthread m_timeOut;
};

} // namespace vellmore::test
