// What a press on the floating remote does, and what the remote has to say. Main thread.
#pragma once

#include "base/Clock.h"
#include "base/Published.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

enum class RemotePart { live, record, close };

/// The bar's metrics, shared by drawing and hit testing.
namespace RemoteLayout {

constexpr int pad = 5;
constexpr int grip = 16;
constexpr int close = 18;
constexpr int gap = 6;

constexpr int buttonWidth(int width)
{
    return (width - 2 * pad - grip - close - 3 * gap) / 2;
}

/// None on the grip. The gap after a button belongs to that button.
std::optional<RemotePart> part(double x, int width);

} // namespace RemoteLayout

class RemoteState {
public:
    static constexpr double usualMessageSeconds = 4;

    /// `showStudio` brings the main window to the front.
    RemoteState(StudioEngine& engine, std::function<void()> showStudio);

    /// From 0 to 1 while the live button is held.
    Published<double> hold = 0.0;
    Published<std::optional<QString>> message;
    Published<std::optional<RemotePart>> pressed;

    /// Replaces the message; none clears it.
    void say(std::optional<QString> text, double seconds = usualMessageSeconds);

    void press(RemotePart part);
    void release(std::optional<RemotePart> partUnderPointer);
    /// Abandons the press without acting.
    void cancelPress();

private:
    void startHold();
    void toggleLive();
    std::optional<QString> goLiveWarning() const;
    void record();
    void close();

    StudioEngine& m_engine;
    std::function<void()> m_showStudio;
    Timer m_holdTimer;
    Timer m_messageClear;
    std::optional<double> m_warnedAt;
};

} // namespace vellmore::ui
