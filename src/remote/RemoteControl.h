// Whether the desktop's own screen sharing (VNC) is on, and who uses it. The studio shares nothing
// itself: it asks the kernel for the sockets of the sharing port. Any thread.
#pragma once

#include "platform/net/TcpSockets.h"

#include <QString>

namespace vellmore::RemoteControl {

struct State {
    bool enabled = false;
    int connected = 0; ///< From other machines.

    bool operator==(const State&) const = default;
};

State state();
/// The state that these sockets of the sharing port show.
State stateOf(const std::vector<net::TcpSocket>& sockets);

/// What a colleague on the same network types into a VNC viewer.
QString localAddress();
QString addressOf(const QString& hostName);

/// False when the desktop has no such settings. Main thread.
bool openSharingSettings();

} // namespace vellmore::RemoteControl
