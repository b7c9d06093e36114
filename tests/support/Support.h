// What nearly every test needs: waiting for a condition, time moved by hand, other programs, readable failures.
#pragma once

#include "base/Clock.h"
#include "base/Uuid.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <map>
#include <sys/types.h>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << testing::PrintToString(bytes.toStdString());
}
inline std::ostream& operator<<(std::ostream& out, const QString& text)
{
    return out << text.toStdString();
}

namespace vellmore {
inline void PrintTo(const Uuid& id, std::ostream* out)
{
    *out << id.toString().toStdString();
}
} // namespace vellmore

namespace vellmore::test {

// Runs the main loop until `condition` holds. False after `seconds`.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition, double seconds = 30);
// Runs the main loop for a while: to let real time pass, never to wait for a result.
void runFor(double seconds);
// Runs what has been posted to the main thread.
void settle();

QString sourcePath(const QString& name);
// A new empty folder, removed with the test's home.
QString scratchFolder();
// A copy of the program at `original` under another name, for a test that needs a client called `name`. Empty if it
// failed. The copy is written by a child process: a file that this process held open for writing would be inherited by
// whatever another thread forks meanwhile, and running the copy would then fail as "text file busy".
QString copyOfProgram(const QString& original, const QString& name);

class ManualScheduler final : public Scheduler {
public:
    double now() const override { return m_now; }
    QDateTime date() const override { return m_start.addMSecs(qRound64((m_now - origin) * 1000)); }
    // Fires the timers that fall due, in order and each at its own time, with settle() in between.
    void advance(double seconds);
    // Goes to the next timer and fires it. Does nothing when none waits.
    void advanceToNext();
    // Fires the next timer alone, as one turn of the main loop would: not those that fall due at the same time, nor
    // those that it starts. False when none waits.
    bool fireNext();

private:
    static constexpr double origin = 1000;
    void wakeAfter(double seconds, std::function<void()> wake) override;

    double m_now = origin;
    QDateTime m_start = QDateTime::currentDateTime();
    std::multimap<double, std::function<void()>> m_waiting;
};

// Another program, running until the object goes. One that cannot be started fails the test.
class ChildProcess {
public:
    ChildProcess(const QString& program, const QStringList& arguments, const QMap<QString, QString>& environment = {});
    ~ChildProcess();

    qint64 pid() const { return m_process.processId(); }
    void signal(int number);
    bool isRunning();
    // The exit status, or -1 after a signal or `seconds`. The main loop runs meanwhile.
    int wait(double seconds = 60);
    // All that it has written so far.
    QByteArray output();
    QByteArray errors();

private:
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};

// Runs a program to its end and gives its standard output. Any status but 0 fails the test.
QByteArray run(const QString& program, const QStringList& arguments);

// The process of the desktop's sound server, or 0 when none answers.
pid_t soundServerProcess();

} // namespace vellmore::test
