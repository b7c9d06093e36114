// What the tests' own PipeWire programs (`fake-camera`, `tone-player`) share: a main loop that ends on SIGINT or SIGTERM,
// and node properties given as key=value arguments.
#pragma once

#include <pipewire/pipewire.h>

#include <csignal>
#include <cstring>
#include <string>

namespace vellmore::test::program {

inline pw_main_loop* newLoopThatEndsOnSignals()
{
    pw_main_loop* main = pw_main_loop_new(nullptr);
    const auto quit = [](void* data, int) { pw_main_loop_quit(static_cast<pw_main_loop*>(data)); };
    pw_loop* loop = pw_main_loop_get_loop(main);
    pw_loop_add_signal(loop, SIGINT, quit, main);
    pw_loop_add_signal(loop, SIGTERM, quit, main);
    return main;
}

// Sets each key=value among the arguments from `first` on; the others are ignored.
inline void setProperties(pw_properties* properties, int argc, char** argv, int first)
{
    for (int index = first; index < argc; ++index) {
        if (const char* equals = std::strchr(argv[index], '='))
            pw_properties_set(properties, std::string(argv[index], std::size_t(equals - argv[index])).c_str(), equals + 1);
    }
}

} // namespace vellmore::test::program
