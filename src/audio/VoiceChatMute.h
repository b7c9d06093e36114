// Presses the voice-chat application's own mute button, through the desktop's accessibility bus. Main thread: the
// talking to the other application happens on a queue.
#pragma once

#include "base/Clock.h"
#include "base/MainThread.h"
#include "base/Published.h"
#include "base/SerialQueue.h"

#include <deque>

namespace vellmore {

class VoiceChatMute {
public:
    enum class Request { toggle, mute, unmute };

    VoiceChatMute(QString appID, Scheduler& scheduler);
    ~VoiceChatMute();

    // For reading only.
    Published<bool> isMuted = false; // as last read from the button
    Published<std::optional<QString>> problem;
    Published<bool> needsAccessibility = false;

    // Requests are carried out one after the other. `done` learns whether the button was pressed: it is not when the
    // microphone is already as asked.
    void press(Request request, std::function<void(bool pressed)> done = {});
    // Looks for the button ahead of need, and reads it. Such applications describe their window only once asked.
    void warmUp();
    // Turns the desktop's accessibility support on.
    void enableAccessibility();

private:
    class Button;
    struct Outcome;
    struct Pending {
        Request request;
        std::function<void(bool)> done;
    };

    void attempt(int number);
    void attempted(int number, const Outcome& outcome);
    void readBack();
    void finish(bool pressed);

    Scheduler& m_scheduler;
    std::deque<Pending> m_pending;
    Timer m_timer;
    Lifetime m_lifetime;
    std::unique_ptr<Button> m_button; // the queue's alone
    SerialQueue m_queue{"korvi.voicechat"};
};

} // namespace vellmore
