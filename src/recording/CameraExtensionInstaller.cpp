#include "recording/CameraExtensionInstaller.h"

#include "base/AppInfo.h"
#include "base/Text.h"
#include "platform/devices/FrameWire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vellmore {
namespace {

constexpr const char* programName = "VellmoreCamera";

// Quoted as desktop entries want the arguments of Exec.
QString quoted(const QString& argument)
{
    QString escaped = argument;
    for (const char* special : {"\\", "\"", "`", "$"})
        escaped.replace(special, QString("\\") + special);
    return '"' + escaped.replace("%", "%%") + '"';
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

using namespace std::chrono_literals;

// A camera program that has not stopped by then is killed.
constexpr auto stopPatience = 2s;
constexpr auto killPatience = 1s;
// The time a program that has just been started has to serve its socket.
constexpr auto answerPatience = 5s;
constexpr auto answerProbeInterval = 50ms;

// Through a handle on the process, a signal never reaches another one that took its number.
int openProcess(int process)
{
    return int(syscall(SYS_pidfd_open, process, 0));
}

void signalProcess(int handle, int signal)
{
    syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0);
}

// Whether the process ends within `patience`.
bool endsWithin(int handle, std::chrono::milliseconds patience)
{
    pollfd ending{.fd = handle, .events = POLLIN, .revents = 0};
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = poll(&ending, 1, int(std::max<std::int64_t>(left.count(), 0)));
        if (ready >= 0 || errno != EINTR)
            return ready == 1;
    }
}

// Asks the process to stop, and kills it if it does not. True once it is gone. Takes seconds: not on the main thread.
bool endProcess(int process)
{
    const int handle = openProcess(process);
    if (handle < 0)
        return errno == ESRCH;
    signalProcess(handle, SIGTERM);
    bool isGone = endsWithin(handle, stopPatience);
    if (!isGone) {
        signalProcess(handle, SIGKILL);
        isGone = endsWithin(handle, killPatience);
    }
    close(handle);
    return isGone;
}

// Whether `program` serves the camera's socket within `answerPatience`. Takes seconds: not on the main thread.
bool awaitAnswer(const QString& program)
{
    const auto deadline = std::chrono::steady_clock::now() + answerPatience;
    for (;;) {
        const int running = CameraExtensionInstaller::runningProgram();
        if (running != 0 && QString::fromStdString(framewire::executableOf(running)) == program)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(answerProbeInterval);
    }
}

} // namespace

CameraExtensionInstaller::Paths CameraExtensionInstaller::defaultPaths()
{
    return {.program = programFolder() + '/' + programName,
        .sender = QFileInfo("/proc/self/exe").canonicalFilePath(),
        .autostartFolder = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + "/autostart"};
}

CameraExtensionInstaller& CameraExtensionInstaller::shared()
{
    static CameraExtensionInstaller installer(defaultPaths());
    return installer;
}

CameraExtensionInstaller::CameraExtensionInstaller(Paths paths)
    : m_paths(std::move(paths))
{
}

bool CameraExtensionInstaller::isBundled() const
{
    const QFileInfo program(m_paths.program);
    return program.isFile() && program.isExecutable();
}

QString CameraExtensionInstaller::entryPath() const
{
    return m_paths.autostartFolder + '/' + identifier + ".desktop";
}

QString CameraExtensionInstaller::entryText() const
{
    return QString("[Desktop Entry]\nType=Application\nName=Vellmore Live Camera\nComment=%1\nExec=%2 --sender %3\n"
                   "NoDisplay=true\nTerminal=false\nX-GNOME-Autostart-enabled=true\nX-Vellmore-Version=%4\n")
        .arg(L("Publie le programme de Vellmore Live comme caméra"), quoted(m_paths.program), quoted(m_paths.sender),
            AppInfo::version());
}

int CameraExtensionInstaller::runningProgram()
{
    const std::string path = framewire::socketPath();
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    if (path.size() >= sizeof address.sun_path)
        return 0;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); // a frozen camera cannot hold us
    if (probe < 0)
        return 0;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const bool isFound = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == getuid()
        && QFileInfo(QString::fromStdString(framewire::executableOf(credentials.pid))).fileName() == programName;
    close(probe);
    return isFound ? credentials.pid : 0;
}

void CameraExtensionInstaller::report(std::optional<QString> text)
{
    if (onStatus)
        onStatus(std::move(text));
}

void CameraExtensionInstaller::activate()
{
    if (!isBundled() || m_isPending)
        return;
    const QString program = QFileInfo(m_paths.program).canonicalFilePath();
    const QString entry = entryText();
    const bool isEntryCurrent = readAll(entryPath()) == entry;
    const int running = runningProgram();
    if (running != 0 && isEntryCurrent && QString::fromStdString(framewire::executableOf(running)) == program)
        return report({});

    QDir().mkpath(m_paths.autostartFolder);
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
        return report(L("Installation de la caméra virtuelle impossible : %@", file.errorString()));
    m_isPending = true;
    if (running == 0)
        return startProgram();
    // The copy that runs gives up its socket as it ends.
    std::thread([running, ended = m_lifetime.onMain([this] { startProgram(); })] {
        endProcess(running);
        ended();
    }).detach();
}

void CameraExtensionInstaller::startProgram()
{
    if (!QProcess::startDetached(m_paths.program, {"--sender", m_paths.sender}))
        return finish(L("Installation de la caméra virtuelle impossible : %@", L("le programme de la caméra ne démarre pas")));
    const auto answered = m_lifetime.onMain([this](bool isAnswering) {
        finish(isAnswering ? std::nullopt
                           : std::optional(L("Installation de la caméra virtuelle impossible : %@",
                               L("le programme de la caméra ne répond pas"))));
    });
    std::thread([program = QFileInfo(m_paths.program).canonicalFilePath(), answered] {
        answered(awaitAnswer(program));
    }).detach();
}

void CameraExtensionInstaller::deactivate()
{
    if (m_isPending)
        return;
    if (QFile::exists(entryPath()) && !QFile::remove(entryPath()))
        return report(L("Installation de la caméra virtuelle impossible : %@", QFile(entryPath()).errorString()));
    const int running = runningProgram();
    if (running == 0)
        return report({});
    m_isPending = true;
    const auto ended = m_lifetime.onMain([this](bool isGone) {
        finish(isGone
                ? std::nullopt
                : std::optional(L("Désinstallation de la caméra virtuelle impossible : %@", L("son programme ne s'arrête pas"))));
    });
    std::thread([running, ended] { ended(endProcess(running)); }).detach();
}

void CameraExtensionInstaller::finish(std::optional<QString> text)
{
    m_isPending = false;
    report(std::move(text));
}

} // namespace vellmore
