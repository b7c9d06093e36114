// The entry of every test program. It cuts the process off from the user's own settings, keyring, sound and screen.
#include "base/LeakReports.h"
#include "base/Log.h"
#include "support/Support.h"

#include <QApplication>
#include <QTemporaryDir>

#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#endif

extern const bool testsNeedDesktop __attribute__((weak));

// For AddressSanitizer: the web engine deletes some of its own objects through a base of the wrong size.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// For LeakSanitizer: x265 loses a few kilobytes with every encoder that it opens, Vosk what it read of a model that it
// could not load, the web engine what its own threads hold when the process ends, fontconfig the patterns that the web
// engine asks it for, and libdbus the connection that the desktop portal's client keeps.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265\nleak:libvosk\nleak:libQt6WebEngineCore\nleak:libfontconfig\nleak:libdbus-1\n";
}

#if defined(__SANITIZE_THREAD__)
// For ThreadSanitizer: its runtime takes every clone() for a fork(). A child that shares the parent's memory, as QProcess
// starts them, then undoes the parent's own bookkeeping, and from then on the parent's thread sees none of its locks: every
// later access under a mutex is reported as a race. Such a child runs only Qt's code up to exec(), so it goes to the C
// library directly.
extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    auto* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto library = reinterpret_cast<Clone>(dlsym(dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD), "clone"));
    static const auto sanitizer = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return (flags & CLONE_VM ? library : sanitizer)(function, stack, flags, argument, parentTid, tls, childTid);
}

// For ThreadSanitizer: Qt, GLib and the libraries over them are not built for it, and synchronise through futexes that it
// cannot see. What they do to memory through the calls that it intercepts (allocation, copies, file descriptors) is left
// out; our own code stays fully checked.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

// For ThreadSanitizer: the web engine leaves threads of its own pool unjoined when a page goes.
extern "C" const char* __tsan_default_suppressions()
{
    return "thread:libQt6WebEngineCore\n";
}
#endif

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
