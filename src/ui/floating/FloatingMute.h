// Two floating pills that mute the microphone, for the voice chat or everywhere, under a badge that
// shows how long the live has run. Main thread.
#pragma once

#include "ui/floating/FloatingPanel.h"
#include "ui/floating/Timeline.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

class FloatingMute final : public FloatingPanel {
public:
    static constexpr QSize buttonSize{262, 44};
    /// Added above the pills while live.
    static constexpr int badgeRoom = 30;

    explicit FloatingMute(StudioEngine& engine);

private:
    View recBadge();

    QPainterPath outline() const override;
    void released(QPointF point) override;

    StudioEngine& m_engine;
    Timeline m_timeline;
    QWidget* m_badge = nullptr;
};

} // namespace vellmore::ui
