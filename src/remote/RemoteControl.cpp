#include "remote/RemoteControl.h"

#include "platform/desktop/Workspace.h"

#include <QFile>
#include <QHostAddress>
#include <QSysInfo>
#include <QtEndian>

namespace vellmore::RemoteControl {
namespace {

constexpr int sharingPort = 5900;
constexpr int hexadecimal = 16;
constexpr int digitsPerWord = 8;

enum Column { localEnd = 1, remoteEnd = 2, socketState = 3 };
const QString established = "01";
const QString listening = "0A";

/// The kernel writes an address as 32-bit words in the machine's own byte order.
bool isLoopback(const QString& host)
{
    std::array<quint32, 4> words{};
    for (std::size_t index = 0; index < words.size(); ++index)
        words[index] = host.mid(qsizetype(index) * digitsPerWord, digitsPerWord).toUInt(nullptr, hexadecimal);
    const QHostAddress address = host.size() == digitsPerWord ? QHostAddress(qFromBigEndian(words[0]))
                                                              : QHostAddress(reinterpret_cast<const quint8*>(words.data()));
    return address.isLoopback();
}

} // namespace

State stateOf(const QString& socketTable)
{
    State state;
    for (const QString& line : socketTable.split('\n')) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        if (fields.value(localEnd).section(':', 1).toInt(nullptr, hexadecimal) != sharingPort)
            continue;
        if (fields.value(socketState) == listening)
            state.enabled = true;
        else if (fields.value(socketState) == established && !isLoopback(fields[remoteEnd].section(':', 0, 0)))
            ++state.connected;
    }
    return state;
}

State state()
{
    QByteArray table;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        if (QFile file(path); file.open(QIODevice::ReadOnly))
            table += file.readAll();
    }
    return stateOf(QString::fromLatin1(table));
}

QString addressOf(const QString& hostName)
{
    const QString suffix = ".local";
    return "vnc://" + (hostName.endsWith(suffix) ? hostName : hostName + suffix);
}

QString localAddress()
{
    return addressOf(QSysInfo::machineHostName());
}

bool openSharingSettings()
{
    return desktop::openSystemSettings(desktop::SettingsPane::sharing);
}

} // namespace vellmore::RemoteControl
