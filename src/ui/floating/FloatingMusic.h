// A floating mini player for the studio's music, full or compact. Main thread.
#pragma once

#include "base/Published.h"
#include "ui/floating/FloatingPanel.h"

#include <QVariantAnimation>

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

class FloatingMusic final : public FloatingPanel {
public:
    static constexpr QSize fullSize{300, 74};
    static constexpr QSize compactSize{184, 44};

    explicit FloatingMusic(StudioEngine& engine);

private:
    View compactLayout();
    View fullLayout();
    void setCompact(bool compact);

    QPainterPath outline() const override;

    StudioEngine& m_engine;
    Published<bool> m_compact;
    QVariantAnimation m_resize;
};

} // namespace vellmore::ui
