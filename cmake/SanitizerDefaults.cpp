// Linked into every program of a sanitized build, the test programs and the helpers that they start alike, so that each
// runs with the same options and suppressions. Suppressions name third-party code only, each with its reason.
#include "base/Sanitizers.h"

#if defined(VELLMORE_THREAD_SANITIZER)
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>
#endif

// Clang's runtimes name what they report through the symbolizer of their own version, which is not on the path.
#define VELLMORE_TEXT(value) #value
#define VELLMORE_VERSION_TEXT(value) VELLMORE_TEXT(value)
#if defined(__clang__)
#define VELLMORE_SYMBOLIZER                                                                                                      \
    " external_symbolizer_path=/usr/lib/llvm-" VELLMORE_VERSION_TEXT(__clang_major__) "/bin/llvm-symbolizer"
#else
#define VELLMORE_SYMBOLIZER ""
#endif

// For AddressSanitizer: the web engine deletes some of its own objects through a base of the wrong size.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0" VELLMORE_SYMBOLIZER;
}

// For LeakSanitizer: x265 loses a few kilobytes with every encoder that it opens, Vosk what it read of a model that it
// could not load, the web engine what its own threads hold when the process ends, fontconfig the patterns that the web
// engine asks it for, and libdbus the connection that the desktop portal's client keeps.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265\nleak:libvosk\nleak:libQt6WebEngineCore\nleak:libfontconfig\nleak:libdbus-1\n";
}

#if defined(VELLMORE_THREAD_SANITIZER)
// The runtime's own clone(), which takes every clone for a fork. Clang links it into the program under this name, beside
// a weak "clone" that the definition below replaces; GCC's runtime is a library of its own, found after the program.
extern "C" int __interceptor_clone(int (*)(void*), void*, int, void*, ...) __attribute__((weak));

namespace {

using Clone = int (*)(int (*)(void*), void*, int, void*, ...);

Clone libraryClone()
{
    static const auto library = reinterpret_cast<Clone>(dlsym(dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD), "clone"));
    return library;
}

Clone sanitizerClone()
{
    static const auto sanitizer =
        __interceptor_clone ? Clone(__interceptor_clone) : reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return sanitizer;
}

} // namespace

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
    return (flags & CLONE_VM ? libraryClone() : sanitizerClone())(function, stack, flags, argument, parentTid, tls, childTid);
}

// For ThreadSanitizer: Qt, GLib and the libraries over them are not built for it, and synchronise through futexes that it
// cannot see. What they do to memory through the calls that it intercepts (allocation, copies, file descriptors) is left
// out; our own code stays fully checked.
// A death test forks the test program with its threads running, and a child that records starts threads of its own. The
// runtime checks nothing more of the forking thread in such a child, and without die_after_fork=0 it kills the child at
// its first thread instead of letting it run to the death that the test expects.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1 die_after_fork=0" VELLMORE_SYMBOLIZER;
}

// For ThreadSanitizer: the web engine leaves threads of its own pool unjoined when a page goes.
extern "C" const char* __tsan_default_suppressions()
{
    return "thread:libQt6WebEngineCore\n";
}
#endif
