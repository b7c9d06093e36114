// Everything that is pressed: buttons, menu buttons, pills, check boxes and switches. Main thread only.
#include "ui/kit/Containers.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Menu.h"
#include "ui/kit/detail/Surface.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QPainter>

namespace vellmore::ui {

namespace {

/// A button that holds other views.
class PressBox : public QAbstractButton, public Surface {
public:
    PressBox()
    {
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintSurface(painter, this);
        // Bare lettering has no margin that could light up; it changes the pointer instead.
        if (isEnabled() && !isBare() && (isDown() || underMouse()))
            paintRounded(painter, rect(), shownRadius(), isDown() ? Theme::black.opacity(0.18) : Theme::white.opacity(0.06));
        paintFocusRing(painter, this, rect(), shownRadius());
    }

    void enterEvent(QEnterEvent*) override { isBare() ? setCursor(Qt::PointingHandCursor) : unsetCursor(); }

private:
    bool isBare() const { return !isFilled() && contentsMargins().isNull() && minimumHeight() == 0; }
    double shownRadius() const { return radius > 0 ? radius : 5; }
};

/// The ordinary push button. Its measures wait for the polish, when its control size is known.
class BezelBox final : public PressBox, public Tintable {
public:
    BezelBox() { fill = Theme::line; }

    void setTint(Color color) override
    {
        m_isTinted = true;
        fill = color;
        const bool isLight = 0.3 * color.red + 0.6 * color.green + 0.1 * color.blue > 0.6 && color.alpha > 0.5;
        View(this).color(isLight ? Theme::background : Theme::white).weight(Weight::medium);
        update();
    }

    void highlight() override
    {
        if (!m_isTinted)
            setTint(Theme::text);
    }

private:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Polish)
            takeControlSize();
        return PressBox::event(event);
    }

    void takeControlSize()
    {
        struct Measures {
            int height, sidePadding, largestFont, radius;
        };
        constexpr Measures table[] = {{26, 12, 13, 7}, {22, 9, 11, 6}, {18, 7, 10, 5}};
        const Measures& measures = table[int(controlSize(this))];
        radius = measures.radius;
        if (minimumHeight() == 0)
            setMinimumHeight(measures.height);
        setContentsMargins(contentsMargins() + QMargins(measures.sidePadding, 0, measures.sidePadding, 0));
        if (font().pixelSize() > measures.largestFont)
            View(this).font(measures.largestFont);
    }

    bool m_isTinted = false;
};

QWidget* pressable(PressBox* button, const Views& label, Action action)
{
    filled(button, rowLayout(6), label);
    View(button).align(Qt::AlignCenter);
    refreshButtonName(button);
    QObject::connect(button, &QAbstractButton::clicked, button, [action] {
        if (action)
            action();
    });
    return button;
}

View bezel(const Views& label, Action action)
{
    return View(pressable(new BezelBox, label, std::move(action))).lines(1).color(Theme::text);
}

Action openingMenu(QWidget* button, MenuBuilder build)
{
    constexpr int gap = 4;
    return [=] { showMenu(button, button->mapToGlobal(QPoint(0, button->height() + gap)), build); };
}

/// Never flips by itself: it shows what its binding reads after the write.
class ToggleBox : public QCheckBox, public Tintable {
public:
    explicit ToggleBox(const Binding<bool>& on)
        : m_on(on)
    {
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        follow<bool>(this, on, [this](bool value) { setChecked(value); });
    }

    void setTint(Color color) override
    {
        m_tint = color;
        update();
    }

protected:
    virtual void paintMark(QPainter& painter) = 0;
    Color m_tint = Theme::ok;

private:
    bool hitButton(const QPoint& point) const override { return rect().contains(point); }
    void nextCheckState() override { m_on.toggle(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(isEnabled() ? 1 : Theme::disabledOpacity);
        paintMark(painter);
    }

    Binding<bool> m_on;
};

class CheckMarkBox final : public ToggleBox {
public:
    static constexpr int side = 15;
    using ToggleBox::ToggleBox;

private:
    void paintMark(QPainter& painter) override
    {
        const QRectF mark(0, (height() - side) / 2, side, side);
        paintRounded(painter, mark, 4, isChecked() ? m_tint : Theme::control, isChecked() ? Theme::clear : Theme::faint);
        if (isChecked()) {
            painter.setPen(QPen(QColor(Theme::background), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF({{4, 7.8}, {6.5, 10.3}, {11, 4.8}}).translated(mark.topLeft()));
        }
        paintFocusRing(painter, this, rect(), 4);
    }
};

class SwitchBox final : public ToggleBox, public Measurable {
public:
    using ToggleBox::ToggleBox;

private:
    QSize trackSize() const
    {
        constexpr QSize sizes[] = {{36, 20}, {32, 18}, {26, 15}};
        return sizes[int(controlSize(this))];
    }
    Extent contentWidth() const override { return {trackSize().width(), trackSize().width()}; }
    Extent contentHeight(int) const override { return {trackSize().height(), trackSize().height()}; }

    void paintMark(QPainter& painter) override
    {
        constexpr int inset = 2;
        const int knob = height() - 2 * inset;
        paintRounded(painter, rect(), capsuleRadius, isChecked() ? m_tint : Theme::lineStrong);
        paintRounded(painter, QRectF(isChecked() ? width() - inset - knob : inset, inset, knob, knob), capsuleRadius,
            isChecked() ? Theme::white : Theme::text.opacity(0.85));
        paintFocusRing(painter, this, rect(), capsuleRadius);
    }
};

} // namespace

View Button(Value<QString> title, Action action)
{
    return bezel({Text(std::move(title))}, std::move(action));
}

View Button(Value<QString> symbol, Value<QString> title, Action action)
{
    return bezel({Symbol(std::move(symbol)), Text(title).visible([title] { return !title().isEmpty(); })}, std::move(action));
}

View PlainButton(View label, Action action)
{
    return pressable(new PressBox, {label}, std::move(action));
}

View IconButton(Value<QString> symbol, Value<QString> help, Action action)
{
    return PlainButton(Symbol(std::move(symbol)), std::move(action)).help(std::move(help));
}

View LinkButton(Value<QString> title, Action action)
{
    return PlainButton(Text(std::move(title)), std::move(action)).color(Theme::ok);
}

View MenuButton(View label, MenuBuilder build)
{
    auto* button = new PressBox;
    return pressable(button, {label}, openingMenu(button, std::move(build)));
}

View MenuIndicator()
{
    return Symbol("chevron.down").font(10);
}

View PopUpButton(Value<QString> title, MenuBuilder build)
{
    auto* button = new BezelBox;
    const Views label{Text(std::move(title)), Symbol("chevron.up.chevron.down").font(10).color(Theme::muted)};
    pressable(button, label, openingMenu(button, std::move(build)));
    // The title takes the slack of a button that is given a width, without making the button ask for more.
    View(label.front()).fillWidth();
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return View(button).lines(1).color(Theme::text);
}

View Checkbox(Value<QString> title, Binding<bool> on)
{
    auto* box = new CheckMarkBox(on);
    filled(box, rowLayout(0), {Text(std::move(title)).minHeight(CheckMarkBox::side + 1)});
    box->setContentsMargins(CheckMarkBox::side + 6, 0, 0, 0);
    refreshButtonName(box);
    return box;
}

View Switch(Binding<bool> on)
{
    return new SwitchBox(on);
}

View Stepper(Binding<int> value, int minimum, int maximum, int step)
{
    const auto half = [=](const char* symbol, const char* name, int change) {
        return IconButton(symbol, name, [=] { value.set(std::clamp(value() + change, minimum, maximum)); })
            .size(26, 22)
            .enabled([=] { return change < 0 ? value() > minimum : value() < maximum; })
            .with([](QWidget* button) { static_cast<QAbstractButton*>(button)->setAutoRepeat(true); });
    };
    return Row(0, {half("minus", "Diminuer", -step), Divider(Theme::lineStrong), half("plus", "Augmenter", step)})
        .font(11)
        .color(Theme::text)
        .fill(Theme::line, 6);
}

View ColorWell(Binding<QColor> color)
{
    auto* button = new PressBox;
    const auto choose = [=] {
        auto* dialog = new QColorDialog(color(), button);
        dialog->setOption(QColorDialog::DontUseNativeDialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(L("Couleur"));
        QObject::connect(dialog, &QColorDialog::currentColorChanged, button, [=](const QColor& chosen) { color.set(chosen); });
        QObject::connect(dialog, &QDialog::rejected, button, [=, before = color()] {
            if (color() != before)
                color.set(before);
        });
        dialog->open();
    };
    View swatch = Rectangle([=] { return Color::from(color()); }, 3).size(28, 14);
    return View(pressable(button, {swatch}, choose)).padding(4).fill(Theme::line, 6).name("Couleur");
}

View indexPicker(Binding<int> index, Value<ChoiceLabels> labels)
{
    const auto title = [=] {
        const ChoiceLabels all = labels();
        return size_t(index()) < all.size() ? all[size_t(index())].title : QString("—");
    };
    return PopUpButton(title, [=](Menu& menu) {
        Choices<int> choices;
        for (const ChoiceLabel& label : labels())
            choices.push_back({int(choices.size()), label.title, label.symbol});
        menu.picker(index, choices);
    });
}

View indexPills(Binding<int> index, Value<ChoiceLabels> labels)
{
    const auto pills = [=](const ChoiceLabels& all) {
        Views views;
        for (const ChoiceLabel& label : all) {
            const int position = int(views.size());
            View content = label.symbol.isEmpty() ? Text(label.title) : Symbol(label.symbol);
            views.push_back(Pill(
                content, [=] { return index() == position; }, [=] { index.set(position); })
                                .name(label.title)
                                .fillWidth());
        }
        return Group(views);
    };
    return PillTray({Rebuild(labels, pills)}).with([](QWidget* tray) {
        tray->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    });
}

View Pill(View label, Value<bool> current, Action action)
{
    View pill = PlainButton(label.lines(1), std::move(action));
    follow(pill.widget(), current,
        [button = pill.widget()](bool isCurrent) { button->setAccessibleDescription(isCurrent ? L("Sélectionné") : QString()); });
    return pill.padding(8, 3).fill([=] { return current() ? Theme::text : Theme::clear; }, 5).color([=] {
        return current() ? Theme::background : Theme::muted;
    });
}

View PillTray(const Views& pills)
{
    return Row(2, pills).padding(2).fill(Theme::control, 7);
}

View Chip(View button, Value<bool> on, Color accent, double fillOpacity)
{
    return button.lines(1)
        .font(12)
        .padding(10, 0)
        .height(30)
        .fill([=] { return on() ? accent.opacity(fillOpacity) : Theme::control; }, 8)
        .color([=] { return on() ? accent : Theme::muted; });
}

} // namespace vellmore::ui
