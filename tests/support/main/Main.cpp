// The entry of every test program. It cuts the process off from the user's own settings, keyring, sound and screen.
#include "base/Log.h"
#include "support/Support.h"

#include <QApplication>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

extern const bool testsNeedDesktop __attribute__((weak));

// For LeakSanitizer: x265 loses a few kilobytes with every encoder that it opens.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265\n";
}

namespace {

// Qt unloads its plug-ins at exit, before LeakSanitizer looks: what they leaked would be put down to no module at all, and
// could be told apart from our own leaks by no suppression. Keeping every loaded library mapped lets the report name it.
void keepLibrariesLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* library, size_t, void*) {
            if (library->dlpi_name && *library->dlpi_name)
                dlopen(library->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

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
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QApplication application(count, arguments);
    QApplication::setQuitOnLastWindowClosed(false);
    const int status = RUN_ALL_TESTS();
    keepLibrariesLoaded();
    vellmore::flushLogs();
    return status;
}
