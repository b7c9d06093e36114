#include "remote/RemoteControl.h"

#include "platform/desktop/Workspace.h"

#include <QSysInfo>

namespace vellmore::RemoteControl {
namespace {

constexpr quint16 sharingPort = 5900;

} // namespace

State stateOf(const std::vector<net::TcpSocket>& sockets)
{
    State state;
    for (const net::TcpSocket& socket : sockets) {
        if (socket.kind == net::TcpSocket::Kind::listening)
            state.enabled = true;
        else if (!socket.remote.isLoopback())
            ++state.connected;
    }
    return state;
}

State state()
{
    return stateOf(net::tcpSocketsOnPort(sharingPort));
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
