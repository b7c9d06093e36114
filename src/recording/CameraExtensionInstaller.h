// Installs the camera program for the user: an autostart entry that starts it at each login, and the program started
// now. A copy already running from another place, or started by another entry, is replaced. Nothing here needs a password
// or an approval. Main thread only: what takes time (a program that is slow to stop, or to answer) is waited for on a
// thread of its own, and told through `onStatus`.
#pragma once

#include "base/MainThread.h"

#include <QString>

#include <functional>
#include <optional>

namespace vellmore {

class CameraExtensionInstaller {
public:
    struct Paths {
        QString program; // the camera program to install
        QString sender; // the studio whose frames it accepts
        QString autostartFolder;
    };
    // The program beside the running studio, and the desktop's autostart folder.
    static Paths defaultPaths();
    static CameraExtensionInstaller& shared();

    explicit CameraExtensionInstaller(Paths paths);

    static constexpr const char* identifier = "com.vellmore.live.camera";

    // A text to show, or none when the request ended without anything to say. Replaced by whoever needs the next outcome.
    std::function<void(std::optional<QString>)> onStatus;

    const Paths& paths() const { return m_paths; }
    // Points the installer at another copy of the program.
    void setPaths(Paths paths) { m_paths = std::move(paths); }
    // Whether this studio ships with the camera program.
    bool isBundled() const;
    QString entryPath() const;
    // From a request until its outcome is told. A request made meanwhile is ignored.
    bool isPending() const { return m_isPending; }

    // Writes the entry and starts the program, replacing another copy; nothing happens when this one already runs. The
    // outcome is none once the program answers, a few seconds at most after the request.
    void activate();
    // Removes the entry and ends the program. The outcome is none once neither is left.
    void deactivate();

    // The running camera program of this user, found through its socket: its process, or 0. Any thread.
    static int runningProgram();

private:
    QString entryText() const;
    void report(std::optional<QString> text);
    void startProgram();
    void finish(std::optional<QString> text);

    Paths m_paths;
    bool m_isPending = false;
    Lifetime m_lifetime;
};

} // namespace vellmore
