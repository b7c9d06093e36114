// The stream keys while the user types them, before they go to the keyring. Main thread only.
#pragma once

#include "base/Files.h"
#include "model/Destination.h"
#include "ui/kit/State.h"

#include <map>

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// A handle, like `State`: copies share the drafts.
class StreamKeyDrafts {
public:
    /// Reads the keyring. What has been typed stays.
    void reload() const;
    /// Why the last `reload` found nothing, if so.
    Failure problem() const { return m_problem(); }

    /// What was typed, or else the stored key.
    Binding<QString> key(Platform platform) const;

    /// Writes the typed keys and no other, since signing in to an account may have fetched one meanwhile.
    /// When the keyring refuses, raises the engine's alert, keeps the drafts for another try and gives false.
    bool save(StudioEngine& engine) const;

private:
    using Keys = std::map<Platform, QString>;

    State<Keys> m_stored;
    State<Keys> m_typed;
    State<Failure> m_problem;
};

} // namespace vellmore::ui
