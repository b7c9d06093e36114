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
#include <QThread>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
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

// Waits the moment it takes a stopped program to give up its socket.
void awaitExit(int process)
{
    for (int i = 0; i < 100 && kill(process, 0) == 0; ++i)
        QThread::msleep(20);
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
    if (!isBundled())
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
    if (running != 0) {
        kill(running, SIGTERM);
        awaitExit(running);
    }
    if (!QProcess::startDetached(m_paths.program, {"--sender", m_paths.sender}))
        return report(L("Installation de la caméra virtuelle impossible : %@", L("le programme de la caméra ne démarre pas")));
    report({});
}

void CameraExtensionInstaller::deactivate()
{
    if (QFile::exists(entryPath()) && !QFile::remove(entryPath()))
        return report(L("Installation de la caméra virtuelle impossible : %@", QFile(entryPath()).errorString()));
    if (const int running = runningProgram()) {
        kill(running, SIGTERM);
        awaitExit(running);
    }
    report({});
}

} // namespace vellmore
