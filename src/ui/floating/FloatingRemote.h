// The floating remote: live and recording over any application, with a line for short messages. Main thread.
#pragma once

#include "ui/floating/FloatingPanel.h"
#include "ui/floating/RemoteState.h"
#include "ui/floating/Timeline.h"

#include <QVariantAnimation>

namespace vellmore::ui {

class FloatingRemote final : public FloatingPanel {
public:
    static constexpr int barHeight = 52;
    static constexpr int messageRoom = 40;
    static constexpr QSize panelSize{262, barHeight + messageRoom};

    FloatingRemote(StudioEngine& engine, std::function<void()> showStudio);

    RemoteState state;

private:
    View bubble();
    View bar();
    View liveButton();
    View recordButton();
    void fadeMessage();

    QPainterPath outline() const override;
    void pressed(QPointF point) override;
    void dragStarted() override { state.cancelPress(); }
    void released(QPointF point) override;
    void hideEvent(QHideEvent*) override { state.cancelPress(); }

    StudioEngine& m_engine;
    Timeline m_timeline;
    /// The last message, which stays while its bubble fades out.
    Published<QString> m_bubbleText;
    Published<double> m_bubbleOpacity = 0.0;
    QVariantAnimation m_fade;
    QWidget* m_bubble = nullptr;
};

} // namespace vellmore::ui
