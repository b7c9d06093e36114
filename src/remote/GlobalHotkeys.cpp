#include "remote/GlobalHotkeys.h"

#include "platform/desktop/GlobalKeys.h"
#include "remote/KeyboardLayout.h"

namespace vellmore {

GlobalHotkeys::GlobalHotkeys(Studio studio)
    : m_studio(std::move(studio))
{
}

GlobalHotkeys::~GlobalHotkeys() = default;

void GlobalHotkeys::start()
{
    const auto pressed = [this](const QString& id) {
        if (const auto action = fromRawValue<StudioAction>(id); action && !m_paused)
            m_studio.perform(*action);
    };
    if (!m_keys)
        m_keys = desktop::GlobalKeys::create({.onPressed = pressed, .onLayoutChanged = [this] { reload(); }});
    reload();
}

void GlobalHotkeys::reload()
{
    if (!m_keys)
        return;
    std::vector<desktop::GlobalKeys::Binding> bindings;
    for (const StudioAction action : allCases<StudioAction>()) {
        const auto combo = m_paused ? std::nullopt : m_studio.hotkey(action);
        if (const auto chord = combo ? KeyboardLayout::chord(*combo) : std::nullopt)
            bindings.push_back({rawValue(action), label(action), *chord});
    }
    m_keys->bind(std::move(bindings));
}

void GlobalHotkeys::setPaused(bool paused)
{
    if (std::exchange(m_paused, paused) != paused)
        reload();
}

} // namespace vellmore
