// What the small floating windows share: they stay over everything, on every desktop, never take the
// keyboard, move when dragged and remember where they were. Main thread.
#pragma once

#include "ui/kit/View.h"

#include <QPainterPath>
#include <QWidget>

namespace vellmore::ui {

/// Where a panel goes: as it was saved, pulled inside the first screen that it touches; none when it touches none.
/// It may hang `overhang` points below that screen.
std::optional<QPoint> restoredPosition(QRect saved, const QList<QRect>& screens, int overhang);

class FloatingPanel : public QWidget {
public:
    /// From the edges of the screen, for a panel that has never been moved.
    static constexpr int screenMargin = 16;

    struct Options {
        QString title;
        /// The user default that holds the bottom-left corner, as "{x, y}".
        QString originKey;
        QSize size;
        /// The top-left corner to take on the main screen when there is no usable saved one.
        std::function<QPoint(const QRect& screen)> fallback;
        int overhang = 0;
        /// A press that moves further than this drags the panel.
        double dragDistance = 3;
    };

protected:
    explicit FloatingPanel(Options options);

    /// It is always as large as the panel.
    void setContent(View content);
    /// The bottom and right edges stay where they are.
    void resizeFromCorner(QSize size);
    void saveOrigin();

    /// What the content covers. Clicks far from it go to the window below, and where nothing blends
    /// translucent windows the panel is cut to it rather than lie on a black rectangle.
    virtual QPainterPath outline() const = 0;
    void updateOutline();

    // Presses that no control of the content takes.
    virtual void pressed(QPointF /*point*/) {}
    virtual void dragStarted() {}
    /// Not after a drag.
    virtual void released(QPointF /*point*/) {}
    /// Turns the current press into a drag.
    void startDrag();

private:
    void place();
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    Options m_options;
    bool m_isBlended;
    QWidget* m_content = nullptr;
    std::optional<QPointF> m_pressPoint;
    bool m_dragged = false;
};

} // namespace vellmore::ui
