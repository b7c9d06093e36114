// The entry of every test program. It cuts the process off from the user's own settings, keyring, sound and screen.
#include "base/LeakReports.h"
#include "base/Log.h"
#include "support/Support.h"

#include <QApplication>
#include <QTemporaryDir>

#include <unistd.h>

extern const bool testsNeedDesktop __attribute__((weak));

namespace {

[[noreturn]] void restartOnPrivateDesktop(int count, char** arguments)
{
    QByteArray script = vellmore::test::sourcePath("tests/support/private-desktop").toLocal8Bit();
    std::vector<char*> command{script.data()};
    command.insert(command.end(), arguments, arguments + count + 1);
    execv(command[0], command.data());
    qFatal("Cannot start %s", command[0]);
}

void isolate(const QString& home)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR",
             "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(name);
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        qputenv(name, home.toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.toLocal8Bit() + "/no-bus");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANG", "C.UTF-8");
}

} // namespace

int main(int count, char** arguments)
{
    const bool onDesktop = qEnvironmentVariableIsSet("PRIVATE_DESKTOP");
    const bool listing = std::find(arguments, arguments + count, std::string_view("--gtest_list_tests")) != arguments + count;
    if (&testsNeedDesktop && !onDesktop && !listing)
        restartOnPrivateDesktop(count, arguments);
    const QTemporaryDir home;
    if (!onDesktop)
        isolate(home.path());

    testing::InitGoogleTest(&count, arguments);
    qputenv("QT_XCB_GL_INTEGRATION", "none"); // as in the studio, which draws nothing with OpenGL
    const QApplication application(count, arguments);
    QApplication::setQuitOnLastWindowClosed(false);
    const int status = RUN_ALL_TESTS();
    // What the last test left posted (aborted requests, late deletions) runs, as the program's own loop would run it:
    // Qt's network thread, stopped with requests still open, would keep their objects for ever.
    vellmore::test::settle();
    vellmore::keepLibrariesForLeakReport();
    vellmore::flushLogs();
    return status;
}
