#include "ui/editor/HandleDrag.h"

#include "engine/StudioEngine.h"

namespace vellmore::ui {

HandleDrag::HandleDrag(StudioEngine& engine, EditorSelection element, EditHandle::Drag edit)
    : m_engine(engine)
    , m_element(element)
    , m_edit(std::move(edit))
    , m_sceneID(engine.editingScene().id)
    , m_format(engine.settings().previewFormat)
{
    m_engine.beginDrag();
}

HandleDrag::~HandleDrag()
{
    apply();
    m_engine.endDrag();
}

bool HandleDrag::isStale() const
{
    return m_engine.editingScene().id != m_sceneID || m_engine.settings().previewFormat != m_format;
}

void HandleDrag::moveTo(QPointF translation)
{
    m_lastTranslation = translation;
    if (!m_pause.isActive())
        send();
}

void HandleDrag::send()
{
    constexpr double updateInterval = 1.0 / 30;
    apply();
    // The picture catches up with a pointer that has come to rest during the pause.
    m_pause = m_engine.scheduler.after(updateInterval, [this] {
        if (!lead().isNull())
            send();
    });
}

void HandleDrag::apply()
{
    m_appliedTranslation = m_lastTranslation;
    if (!isStale())
        m_engine.editFormat([this](SceneFormat& content) { m_edit(content, m_appliedTranslation); });
}

} // namespace vellmore::ui
