#include "support/Support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>

namespace vellmore::test {

bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    const double deadline = hostSeconds() + seconds;
    while (!condition()) {
        if (hostSeconds() > deadline)
            return false;
        runFor(0.005);
    }
    return true;
}

void runFor(double seconds)
{
    QEventLoop loop;
    // A timer of a negative time never fires: a deadline already past runs the loop once.
    QTimer::singleShot(std::max(0, qRound(seconds * 1000)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void settle()
{
    constexpr int longestChainOfPosts = 5;
    for (int turn = 0; turn < longestChainOfPosts; ++turn)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString scratchFolder()
{
    QTemporaryDir folder;
    folder.setAutoRemove(false);
    return folder.path();
}

QString copyOfProgram(const QString& original, const QString& name)
{
    const QString copy = scratchFolder() + '/' + name;
    return QProcess::execute("cp", {"--", original, copy}) == 0 ? copy : QString();
}

void ManualScheduler::advance(double seconds)
{
    constexpr double roundingSlack = 1e-9;
    const double end = m_now + seconds;
    settle();
    while (!m_waiting.empty() && m_waiting.begin()->first <= end + roundingSlack) {
        const auto next = m_waiting.extract(m_waiting.begin());
        m_now = std::max(m_now, next.key());
        next.mapped()();
        settle();
    }
    m_now = std::max(m_now, end);
}

void ManualScheduler::advanceToNext()
{
    if (!m_waiting.empty())
        advance(m_waiting.begin()->first - m_now);
}

bool ManualScheduler::fireNext()
{
    settle();
    if (m_waiting.empty())
        return false;
    const auto next = m_waiting.extract(m_waiting.begin());
    m_now = std::max(m_now, next.key());
    next.mapped()();
    settle();
    return true;
}

void ManualScheduler::wakeAfter(double seconds, std::function<void()> wake)
{
    m_waiting.emplace(m_now + seconds, std::move(wake));
}

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments, const QMap<QString, QString>& environment)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (auto entry = environment.begin(); entry != environment.end(); ++entry)
        variables.insert(entry.key(), entry.value());
    m_process.setProcessEnvironment(variables);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(program, arguments);
    EXPECT_TRUE(m_process.waitForStarted()) << "Cannot start " << program << ": " << m_process.errorString();
}

ChildProcess::~ChildProcess()
{
    signal(SIGCONT);
    signal(SIGTERM);
    if (isRunning() && !m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void ChildProcess::signal(int number)
{
    if (pid() > 0)
        kill(static_cast<pid_t>(pid()), number);
}

bool ChildProcess::isRunning()
{
    return m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(0);
}

int ChildProcess::wait(double seconds)
{
    const bool ended = waitUntil([this] { return !isRunning(); }, seconds);
    return ended && m_process.error() != QProcess::FailedToStart && m_process.exitStatus() == QProcess::NormalExit
        ? m_process.exitCode()
        : -1;
}

QByteArray ChildProcess::output()
{
    return m_output += m_process.readAllStandardOutput();
}

QByteArray ChildProcess::errors()
{
    return m_errors += m_process.readAllStandardError();
}

QByteArray run(const QString& program, const QStringList& arguments)
{
    ChildProcess child(program, arguments);
    EXPECT_EQ(child.wait(180), 0) << program << ' ' << arguments.join(' ') << '\n' << child.errors().toStdString();
    return child.output();
}

pid_t soundServerProcess()
{
    QLocalSocket socket;
    socket.connectToServer(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pipewire-0");
    ucred peer{};
    socklen_t size = sizeof peer;
    if (socket.waitForConnected())
        getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size);
    return peer.pid;
}

} // namespace vellmore::test
