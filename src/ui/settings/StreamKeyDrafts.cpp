#include "ui/settings/StreamKeyDrafts.h"

#include "accounts/Keychain.h"
#include "engine/StudioEngine.h"

namespace vellmore::ui {

void StreamKeyDrafts::reload() const
{
    Keys stored;
    for (const Platform platform : allCases<Platform>())
        stored[platform] = Keychain::streamKey(platform);
    m_stored.set(stored);
    m_problem.set(Keychain::problem());
}

Binding<QString> StreamKeyDrafts::key(Platform platform) const
{
    const auto read = [*this, platform] { return m_typed().contains(platform) ? m_typed()[platform] : m_stored()[platform]; };
    const auto write = [*this, platform](const QString& text) {
        Keys typed = m_typed();
        if (text == m_stored()[platform])
            typed.erase(platform);
        else
            typed[platform] = text;
        m_typed.set(typed);
    };
    return {read, write};
}

bool StreamKeyDrafts::save(StudioEngine& engine) const
{
    Failure refusal;
    for (const auto& [platform, text] : m_typed()) {
        if (const Failure failure = Keychain::setStreamKey(text, platform))
            refusal = failure;
    }
    engine.refreshKeys();
    if (refusal) {
        engine.alert = L("Les clés de stream n'ont pas été enregistrées. %@", *refusal);
        return false;
    }
    reload();
    m_typed.set({});
    return true;
}

} // namespace vellmore::ui
