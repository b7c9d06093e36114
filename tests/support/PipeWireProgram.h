// What the tests' own PipeWire programs (`fake-camera`, `tone-player`) share: a main loop that ends on SIGINT or SIGTERM,
// a stream whose buffers they fill, and node properties given as key=value arguments.
#pragma once

#include <pipewire/pipewire.h>

#include <csignal>
#include <cstring>
#include <string>

namespace vellmore::test::program {

// Each program adds its own state, and `void fill(pw_buffer&)`, which writes one buffer of its stream.
struct Program {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
};

// The stream's `process` event: hands its next free buffer to `fill`, then queues it; nothing while none is free.
template <typename Derived>
void fillNextBuffer(void* data)
{
    auto* program = static_cast<Derived*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(program->stream);
    if (!buffer)
        return;
    program->fill(*buffer);
    pw_stream_queue_buffer(program->stream, buffer);
}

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
