// Whether the desktop's own screen sharing (VNC) is on, and who uses it. The studio shares nothing
// itself: it reads the kernel's table of sockets. Any thread; `state` can take a while on a busy machine.
#pragma once

#include <QString>

namespace vellmore::RemoteControl {

struct State {
    bool enabled = false;
    int connected = 0; ///< From other machines.

    bool operator==(const State&) const = default;
};

State state();
/// The state that these lines of /proc/net/tcp and tcp6 show.
State stateOf(const QString& socketTable);

/// What a colleague on the same network types into a VNC viewer.
QString localAddress();
QString addressOf(const QString& hostName);

/// False when the desktop has no such settings. Main thread.
bool openSharingSettings();

} // namespace vellmore::RemoteControl
