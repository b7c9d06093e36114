#include "ui/main-window/RowDrag.h"

#include "ui/kit/Events.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVariantAnimation>

#include <cmath>

namespace vellmore::ui {

struct RowDrag::Grip {
    QAbstractButton* row;
    std::function<void(int)> enter;
    std::optional<QPoint> pressedAt = {};
    QPointer<QVariantAnimation> glide = {};
    bool isGlideMoving = false;
};

View RowDrag::attach(View row, std::function<void(int)> enter)
{
    auto grip = std::make_shared<Grip>(Grip{static_cast<QAbstractButton*>(row.widget()), std::move(enter)});
    filterEvents(grip->row, [self = shared_from_this(), grip](QEvent* event) { return self->track(*grip, event); });
    return row;
}

bool RowDrag::track(Grip& grip, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (const auto* press = static_cast<QMouseEvent*>(event); press->button() == Qt::LeftButton)
            grip.pressedAt = press->position().toPoint();
        return false;
    case QEvent::MouseMove:
        if (const auto* motion = static_cast<QMouseEvent*>(event); grip.pressedAt && motion->buttons() & Qt::LeftButton)
            move(grip, motion->position().toPoint());
        return m_dragged == grip.row;
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
        grip.pressedAt.reset();
        if (m_dragged == grip.row) {
            m_dragged.clear();
            grip.row->unsetCursor();
        }
        return false;
    case QEvent::Move:
        if (const auto* moved = static_cast<QMoveEvent*>(event); m_dragged && !grip.isGlideMoving)
            glide(grip, moved->oldPos(), moved->pos());
        return false;
    default: return false;
    }
}

void RowDrag::move(Grip& grip, QPoint pointer)
{
    if (m_dragged != grip.row) {
        if ((pointer - *grip.pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragged = grip.row;
        grip.row->setDown(false); // so that letting go is no click
        grip.row->setCursor(Qt::ClosedHandCursor);
    }
    QWidget* list = grip.row->parentWidget();
    const QPoint inList = grip.row->mapToParent(pointer);
    for (QWidget* outer = list; outer; outer = outer->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(outer))
            area->ensureVisible(0, list->mapTo(area->widget(), inList).y(), 0, m_spacing);
    }
    // By arithmetic, since the rows may be on their way.
    grip.enter(int(std::floor(double(inList.y()) / (grip.row->height() + m_spacing))));
}

void RowDrag::glide(Grip& grip, QPoint from, QPoint to)
{
    constexpr int milliseconds = 150;
    delete grip.glide.data();
    grip.glide = new QVariantAnimation(grip.row);
    grip.glide->setStartValue(from);
    grip.glide->setEndValue(to);
    grip.glide->setDuration(milliseconds);
    grip.glide->setEasingCurve(QEasingCurve::OutQuad);
    QObject::connect(grip.glide, &QVariantAnimation::valueChanged, grip.row, [&grip](const QVariant& position) {
        grip.isGlideMoving = true;
        grip.row->move(position.toPoint());
        grip.isGlideMoving = false;
    });
    grip.glide->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace vellmore::ui
