#include "ui/kit/Events.h"

#include <QApplication>
#include <QWidget>

namespace vellmore::ui {

namespace {

class Filter final : public QObject {
public:
    using Handler = std::function<bool(QWidget&, QEvent*)>;
    Filter(QObject* owner, Handler handle)
        : QObject(owner)
        , m_handle(std::move(handle))
    {
    }

private:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        return receiver->isWidgetType() && m_handle(*static_cast<QWidget*>(receiver), event);
    }

    Handler m_handle;
};

} // namespace

void filterEvents(QWidget* widget, std::function<bool(QEvent*)> handle)
{
    widget->installEventFilter(new Filter(widget, [handle](QWidget&, QEvent* event) { return handle(event); }));
}

QObject* filterApplicationEvents(QObject* owner, std::function<bool(QWidget&, QEvent*)> handle)
{
    auto* filter = new Filter(owner, std::move(handle));
    qApp->installEventFilter(filter);
    return filter;
}

} // namespace vellmore::ui
