// The application's few signal sounds, which it synthesises itself. Any thread.
#pragma once

namespace vellmore::desktop {

enum class SystemSound {
    basso, ///< Low and short: something needs attention.
    glass, ///< A bright chime: something is ready.
    beep, ///< A refused key.
};

/// Plays on the default output, in the background. Without a sound server nothing happens.
void playSound(SystemSound sound);

} // namespace vellmore::desktop
