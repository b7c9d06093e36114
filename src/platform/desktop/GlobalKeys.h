// Key combinations that reach this program whichever window is in front: key grabs on X11, the
// desktop's shortcuts portal on Wayland. Main thread.
#pragma once

#include "platform/desktop/Keyboard.h"

#include <functional>
#include <memory>
#include <vector>

namespace vellmore::desktop {

class GlobalKeys {
public:
    struct Binding {
        QString id;
        QString description; ///< Shown by desktops that list an application's shortcuts.
        KeyChord chord;

        bool operator==(const Binding&) const = default;
    };

    struct Handlers {
        /// Once per press, however long the keys are held.
        std::function<void(const QString& id)> onPressed;
        /// Letters may now lie on other keys.
        std::function<void()> onLayoutChanged;
    };

    /// The kind that suits the running desktop.
    static std::unique_ptr<GlobalKeys> create(Handlers handlers);
    static std::unique_ptr<GlobalKeys> createForX11(Handlers handlers);
    /// Falls back on X11's grabs, which still serve over most games, where the portal is absent.
    static std::unique_ptr<GlobalKeys> createForPortal(Handlers handlers);

    virtual ~GlobalKeys() = default;

    /// Replaces every binding; the keys of the others go back to the window in front. A combination
    /// that another program holds is skipped.
    virtual void bind(std::vector<Binding> bindings) = 0;
};

} // namespace vellmore::desktop
