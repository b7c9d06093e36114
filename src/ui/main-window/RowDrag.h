// Reorders a column of equally tall buttons by dragging one over the others. Main thread only.
//
// It follows the pointer itself instead of starting a system drag: nothing can be dragged in or out, and no drag
// can be left pending.
#pragma once

#include "ui/kit/View.h"

#include <QPointer>

class QEvent;

namespace vellmore::ui {

class RowDrag : public std::enable_shared_from_this<RowDrag> {
public:
    explicit RowDrag(int spacing)
        : m_spacing(spacing)
    {
    }

    /// `enter` gets the position of the row under the pointer, which may lie outside the list, at each move of a drag.
    View attach(View row, std::function<void(int position)> enter);

private:
    struct Grip;
    bool track(Grip& grip, QEvent* event);
    void move(Grip& grip, QPoint pointer);
    void glide(Grip& grip, QPoint from, QPoint to);

    const int m_spacing;
    QPointer<QWidget> m_dragged;
};

} // namespace vellmore::ui
