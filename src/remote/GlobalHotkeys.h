// Binds each studio action to its key combination, so that it works with a game in front. Main thread.
#pragma once

#include "model/StudioAction.h"

#include <memory>

namespace vellmore {

namespace desktop {
class GlobalKeys;
}

class GlobalHotkeys {
public:
    struct Studio {
        std::function<std::optional<HotkeyCombo>(StudioAction)> hotkey;
        std::function<void(StudioAction)> perform;
    };

    /// Registers nothing until `start`.
    explicit GlobalHotkeys(Studio studio);
    ~GlobalHotkeys();

    void start();
    /// Asks the studio for every combination again. One that another program holds is skipped.
    void reload();

    /// While paused the keys go to the window in front, so that a shortcut recorder can see them.
    void setPaused(bool paused);
    bool paused() const { return m_paused; }

private:
    Studio m_studio;
    bool m_paused = false;
    std::unique_ptr<desktop::GlobalKeys> m_keys;
};

} // namespace vellmore
