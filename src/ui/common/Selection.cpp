#include "ui/common/Selection.h"

#include "engine/StudioEngine.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/Events.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace vellmore::ui {

View keepsSelection(View view, StudioEngine& engine, const QString& zone)
{
    QWidget* widget = view.widget();
    const auto record = [=, &engine] {
        engine.selectionZones[zone] = QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
    };
    // A widget is not told when a container around it moves.
    filterApplicationEvents(widget, [=](QWidget& receiver, QEvent* event) {
        const bool hasMoved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
        if (hasMoved && widget->isVisible() && receiver.isAncestorOf(widget))
            record();
        return false;
    });
    return view.onAppear(record).onDisappear([=, &engine] { engine.selectionZones.erase(zone); });
}

View deselectsOnClickElsewhere(View root, StudioEngine& engine)
{
    QWidget* widget = root.widget();
    filterApplicationEvents(widget, [=, &engine](QWidget& receiver, QEvent* event) {
        if (event->type() != QEvent::MouseButtonPress || !engine.selection())
            return false;
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton || receiver.window() != widget->window() || isInsidePopover(&receiver))
            return false;
        const QPoint point = receiver.mapTo(receiver.window(), press->position().toPoint());
        const auto holdsPoint = [=](const auto& zone) { return zone.second.toRect().contains(point); };
        // Later, so that the click first does its work where it lands.
        if (std::ranges::none_of(engine.selectionZones, holdsPoint))
            QTimer::singleShot(0, widget, [&engine] { engine.selection = std::nullopt; });
        return false;
    });
    return root;
}

} // namespace vellmore::ui
