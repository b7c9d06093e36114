// How long the main thread goes between two looks at what waits for it: the longest turn of its event loop, whatever
// filled it (an event, a timer, a socket, a library's own callback). It costs two clock readings a turn.
#pragma once

#include <optional>

namespace vellmore::desktop {

// One at a time, made and used on the main thread once the application exists.
class MainLoopWatch {
public:
    MainLoopWatch();
    ~MainLoopWatch();
    MainLoopWatch(const MainLoopWatch&) = delete;
    MainLoopWatch& operator=(const MainLoopWatch&) = delete;

    // The longest turn since the last call, in milliseconds. Nothing when the loop is not one that can be watched.
    std::optional<double> takeLongestTurnMs();

private:
    bool m_watching = false;
};

} // namespace vellmore::desktop
