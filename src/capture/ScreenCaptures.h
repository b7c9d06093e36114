// The displays and windows that the scenes show, one capture for each. Main thread, except frame().
#pragma once

#include "base/VideoFrame.h"
#include "model/SceneElements.h"

#include <map>
#include <optional>
#include <set>

namespace vellmore {

class ScreenCaptures {
public:
    struct Display {
        std::uint32_t id = 0; // follows the connector, so it outlasts a restart; never 0
        QString name;
    };
    struct Window {
        QString bundleID;
        QString app;
        QString title;

        bool operator==(const Window&) const = default;
    };

    static std::vector<Display> availableDisplays();
    // The display that a source stores as number 0.
    static std::uint32_t mainDisplayID();
    // Other applications' windows worth showing, by application then title; `done` runs later, on the main thread. Wayland
    // lists no windows: there each running application is offered without a title, and the desktop asks which window.
    static void availableWindows(std::function<void(std::vector<Window>)> done);

    explicit ScreenCaptures(Scheduler& scheduler = Scheduler::main());
    ~ScreenCaptures();

    // Starts the captures that are missing and stops the others. `restart` moves the running ones to `fps` too.
    void sync(const std::set<ScreenSource>& sources, int fps, bool restart);
    void stopAll();

    // Any thread; never waits for a capture.
    Frame frame(const ScreenSource& source) const;

    // Why a source is not being captured; nothing once it is, or is no longer wanted.
    std::function<void(const ScreenSource&, const std::optional<QString>&)> onState;

private:
    class Capture;
    using Captures = std::map<ScreenSource, std::unique_ptr<Capture>>;

    void add(const ScreenSource& source, int fps);
    void remove(const ScreenSource& source);

    Scheduler& m_scheduler;
    mutable std::mutex m_mutex; // for changing `m_captures`, and for reading it off the main thread
    Captures m_captures;
    Captures m_paused;
};

} // namespace vellmore
