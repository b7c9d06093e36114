#include "ui/kit/Form.h"

#include "ui/kit/Containers.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Labels.h"
#include "ui/kit/detail/Surface.h"

#include <QPainter>

namespace vellmore::ui {

namespace {

constexpr int rowSpacing = 18;

class RuledBox final : public Box {
    void paintEvent(QPaintEvent* event) override
    {
        Box::paintEvent(event);
        QPainter painter(this);
        const QRect inside = contentsRect();
        const std::vector<QWidget*> rows = boxLayout(this)->presentChildren();
        for (size_t index = 1; index < rows.size(); ++index)
            painter.fillRect(inside.left(), rows[index]->y() - rowSpacing / 2, inside.width(), 1, QColor(Theme::line));
    }
};

} // namespace

View Form(const Views& sections)
{
    return Scroll(Column(20, sections).padding(20, 12, 20, 20));
}

View Section(Value<QString> title, const Views& rows, View footer)
{
    View card = filled(new RuledBox, columnLayout(rowSpacing), rows);
    View heading = Text(title).font(13, Weight::semibold).padding(12, 0).visible([title] { return !title().isEmpty(); });
    return Column(8,
        {heading, card.padding(12, 10).fill(Theme::panel, 10).border(Theme::control).fillWidth(),
            Column(4, {footer}).font(11).color(Theme::muted).padding(12, 0)});
}

View FormRow(Value<QString> title, View control)
{
    return Row(8, {Text(title), Spacer(), control.name(title)}).minHeight(22);
}

View FormToggle(Value<QString> title, Binding<bool> on)
{
    return FormRow(std::move(title), Switch(std::move(on)));
}

} // namespace vellmore::ui
