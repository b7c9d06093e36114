// One drag of a handle, from its first movement to the single write of the settings. Main thread only.
#pragma once

#include "base/Clock.h"
#include "model/CanvasFormat.h"
#include "ui/editor/EditHandle.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// The engine works on its drafts for exactly as long as this lives, so no way out of a gesture can leave them open.
class HandleDrag {
public:
    HandleDrag(StudioEngine& engine, EditorSelection element, EditHandle::Drag edit);
    /// Puts the element where the pointer last was, and commits.
    ~HandleDrag();
    HandleDrag(const HandleDrag&) = delete;
    HandleDrag& operator=(const HandleDrag&) = delete;

    const EditorSelection& element() const { return m_element; }
    /// A hot key or the remote has put another scene or canvas in the editor: the drag writes no more.
    bool isStale() const;

    /// The whole travel since the press. It reaches the engine at most 30 times a second.
    void moveTo(QPointF translation);
    /// The travel that the engine has yet to hear of.
    QPointF lead() const { return m_lastTranslation - m_appliedTranslation; }

private:
    void send();
    void apply();

    StudioEngine& m_engine;
    const EditorSelection m_element;
    const EditHandle::Drag m_edit;
    const Uuid m_sceneID;
    const CanvasFormat m_format;
    QPointF m_lastTranslation;
    QPointF m_appliedTranslation;
    Timer m_pause;
};

} // namespace vellmore::ui
