// Installs and removes the driver of the virtual microphone « Vellmore Live Audio ». On Linux the driver is a drop-in of
// the user's PipeWire configuration, which makes the microphone's node each time PipeWire starts; the same node is
// made at once through PipeWire, so that nothing has to be restarted. No password is asked. Main thread.
#pragma once

#include "base/Clock.h"

#include <QString>

#include <optional>

namespace vellmore {

class AudioDriverInstaller {
public:
    // Nothing on success, else the text to show. Called later on the main thread.
    using Completion = std::function<void(std::optional<QString> error)>;

    // The time that PipeWire is given to make or remove the node.
    static constexpr double patience = 5;

    static QString dropInPath();
    // What this version of the studio writes there.
    static QByteArray dropIn();
    // The drop-in is missing or from another version, or the node is not there.
    static bool needsInstall();

    // Writes the drop-in and makes the node when it is missing.
    static void install(Completion completion, Scheduler& scheduler = Scheduler::main());
    // Removes the drop-in and the node.
    static void uninstall(Completion completion, Scheduler& scheduler = Scheduler::main());
};

} // namespace vellmore
