// Event filters as lambdas, for what the modifiers of `View` do not cover. Main thread only.
#pragma once

#include <functional>

class QEvent;
class QObject;
class QWidget;

namespace vellmore::ui {

/// Calls `handle` for each event of `widget` until the widget dies; true swallows the event.
void filterEvents(QWidget* widget, std::function<bool(QEvent*)> handle);
/// The same for the events of every widget, until `owner` dies. Deleting the filter that it returns stops it sooner.
QObject* filterApplicationEvents(QObject* owner, std::function<bool(QWidget& receiver, QEvent*)> handle);

} // namespace vellmore::ui
