#include "ui/kit/View.h"

#include "ui/kit/Shortcuts.h"
#include "ui/kit/detail/Surface.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>

namespace vellmore::ui {

namespace {

/// A default `QFont` overrides nothing, so only what `change` sets stops being inherited.
void changeFont(QWidget* widget, const std::function<void(QFont&)>& change)
{
    QFont font = widget->testAttribute(Qt::WA_SetFont) ? widget->font() : QFont();
    change(font);
    widget->setFont(font);
}

template <class Interface>
void forEachInside(QWidget* root, const std::function<void(Interface&)>& use)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        if (auto* found = dynamic_cast<Interface*>(widget))
            use(*found);
    }
}

void setPolicy(QWidget* widget, Qt::Orientation axis, QSizePolicy::Policy policy)
{
    QSizePolicy both = widget->sizePolicy();
    axis == Qt::Horizontal ? both.setHorizontalPolicy(policy) : both.setVerticalPolicy(policy);
    widget->setSizePolicy(both);
}

void followLength(QWidget* widget, const Value<int>& length, void (QWidget::*set)(int))
{
    follow(widget, length, [=](int value) {
        (widget->*set)(std::max(value, 0));
        extentsChanged(widget);
    });
}

Surface& surfaceOf(QWidget* widget)
{
    return dynamic_cast<Surface&>(*widget);
}

Action pressing(QWidget* widget)
{
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button)
        button = widget->findChild<QAbstractButton*>();
    return [button = QPointer(button)] {
        if (button)
            button->click();
    };
}

/// Runs an action when it is destroyed, with the widget that it is a child of.
struct Finaliser final : QObject {
    Finaliser(QObject* parent, Action action)
        : QObject(parent)
        , action(std::move(action))
    {
    }
    ~Finaliser() override { action(); }
    Action action;
};

} // namespace

QWidget* View::widget()
{
    if (!m_widget || dynamic_cast<GroupWidget*>(m_widget)) {
        auto* wrapper = new Box;
        wrapper->isWrapper = true;
        m_widget = filled(wrapper, columnLayout(6), {*this});
    }
    return m_widget;
}

QObject* View::host()
{
    return m_widget ? m_widget : widget();
}

QWidget* View::surface()
{
    if (!dynamic_cast<Surface*>(widget()))
        m_widget = filled(new Box, layersLayout(true), {*this});
    return m_widget;
}

View View::font(int size)
{
    changeFont(widget(), [=](QFont& font) { font.setPixelSize(size); });
    return *this;
}

View View::font(int size, Value<Weight> weight)
{
    return font(size).weight(std::move(weight));
}

View View::weight(Value<Weight> weight)
{
    QWidget* target = widget();
    follow(target, weight, [=](Weight value) { changeFont(target, [=](QFont& font) { font.setWeight(QFont::Weight(value)); }); });
    return *this;
}

View View::monospaced()
{
    changeFont(widget(), [](QFont& font) { font.setFamilies({"DejaVu Sans Mono", "monospace"}); });
    return *this;
}

View View::steadyDigits()
{
    forEachInside<TextStyle>(widget(), &TextStyle::setSteadyDigits);
    return *this;
}

View View::letterSpacing(double points)
{
    changeFont(widget(), [=](QFont& font) { font.setLetterSpacing(QFont::AbsoluteSpacing, points); });
    return *this;
}

View View::color(Value<Color> color)
{
    QWidget* target = widget();
    follow(target, color, [=](Color value) {
        QPalette palette;
        palette.setColor(QPalette::WindowText, value);
        target->setPalette(palette);
    });
    return *this;
}

View View::lines(int count)
{
    forEachInside<TextStyle>(widget(), [=](TextStyle& text) { text.setLineLimit(count); });
    return *this;
}

View View::shrinksTo(double fraction)
{
    forEachInside<TextStyle>(widget(), [=](TextStyle& text) { text.setLeastScale(fraction); });
    return lines(1);
}

View View::padding(int all)
{
    return padding(all, all);
}

View View::padding(int horizontal, int vertical)
{
    return padding(horizontal, vertical, horizontal, vertical);
}

View View::padding(int left, int top, int right, int bottom)
{
    surface()->setContentsMargins(left, top, right, bottom);
    return *this;
}

View View::fill(Value<Color> color)
{
    QWidget* target = surface();
    follow(target, color, [=](Color value) {
        surfaceOf(target).fill = value;
        target->update();
    });
    return *this;
}

View View::fill(Value<Color> color, double cornerRadius)
{
    fill(std::move(color));
    return radius(cornerRadius);
}

View View::capsule(Value<Color> color)
{
    return fill(std::move(color), capsuleRadius);
}

View View::radius(double radius)
{
    surfaceOf(surface()).radius = radius;
    return *this;
}

View View::border(Value<Color> color, double width)
{
    QWidget* target = surface();
    surfaceOf(target).borderWidth = width;
    follow(target, color, [=](Color value) {
        surfaceOf(target).border = value;
        target->update();
    });
    return *this;
}

View View::opacity(Value<double> opacity)
{
    auto* effect = new QGraphicsOpacityEffect;
    widget()->setGraphicsEffect(effect);
    follow(effect, opacity, [=](double value) {
        effect->setOpacity(value);
        effect->setEnabled(value < 1);
    });
    return *this;
}

View View::margin(int left, int top, int right, int bottom)
{
    auto* wrapper = new Box;
    wrapper->isWrapper = true;
    m_widget = filled(wrapper, layersLayout(true), {widget()});
    return padding(left, top, right, bottom);
}

View View::width(Value<int> width)
{
    followLength(widget(), width, &QWidget::setFixedWidth);
    return *this;
}

View View::height(Value<int> height)
{
    followLength(widget(), height, &QWidget::setFixedHeight);
    return *this;
}

View View::size(int width, int height)
{
    widget()->setFixedSize(width, height);
    return *this;
}

View View::minWidth(Value<int> width)
{
    followLength(widget(), width, &QWidget::setMinimumWidth);
    return *this;
}

View View::minHeight(Value<int> height)
{
    followLength(widget(), height, &QWidget::setMinimumHeight);
    return *this;
}

View View::maxWidth(Value<int> width)
{
    followLength(widget(), width, &QWidget::setMaximumWidth);
    return *this;
}

View View::maxHeight(Value<int> height)
{
    followLength(widget(), height, &QWidget::setMaximumHeight);
    return *this;
}

View View::fillWidth()
{
    setPolicy(widget(), Qt::Horizontal, QSizePolicy::Expanding);
    return *this;
}

View View::fillHeight()
{
    setPolicy(widget(), Qt::Vertical, QSizePolicy::Expanding);
    return *this;
}

View View::fixedWidth()
{
    setPolicy(widget(), Qt::Horizontal, QSizePolicy::Fixed);
    return *this;
}

View View::hugHeight()
{
    setPolicy(widget(), Qt::Vertical, QSizePolicy::Maximum);
    return *this;
}

View View::priority(int priority)
{
    widget()->setProperty(priorityProperty, priority);
    return *this;
}

View View::align(Qt::Alignment alignment)
{
    if (BoxLayout* layout = boxLayout(widget()))
        layout->setContentAlignment(alignment);
    else if (auto* text = dynamic_cast<TextStyle*>(m_widget))
        text->setTextAlignment(alignment);
    else if (auto* label = qobject_cast<QLabel*>(m_widget))
        label->setAlignment(merged(alignment, label->alignment()));
    return *this;
}

View View::anchor(Qt::Alignment alignment)
{
    widget()->setProperty(anchorProperty, int(alignment));
    return *this;
}

View View::overlay(View over, Qt::Alignment alignment)
{
    m_widget = filled(new Box, layersLayout(true), {widget(), over.anchor(alignment)});
    return *this;
}

View View::small()
{
    widget()->setProperty(controlSizeProperty, int(ControlSize::small));
    return *this;
}

View View::mini()
{
    widget()->setProperty(controlSizeProperty, int(ControlSize::mini));
    return *this;
}

View View::tint(Value<Color> color)
{
    QWidget* target = widget();
    follow(
        target, color, [=](Color value) { forEachInside<Tintable>(target, [=](Tintable& control) { control.setTint(value); }); });
    return *this;
}

View View::destructive()
{
    return color(Theme::softRed);
}

View View::enabled(Value<bool> enabled)
{
    QWidget* target = widget();
    follow(target, enabled, [=](bool value) { target->setEnabled(value); });
    return *this;
}

View View::visible(Value<bool> visible)
{
    QWidget* target = widget();
    follow(target, visible, [=](bool value) {
        if (target->parentWidget() || !value)
            target->setVisible(value);
        else // Showing it now would open it as a window; its container will show it.
            target->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
        extentsChanged(target);
    });
    return *this;
}

View View::help(Value<QString> text)
{
    QWidget* target = widget();
    follow(target, text, [=](const QString& value) {
        target->setToolTip(spellShortcuts(value));
        refreshButtonName(target);
    });
    return *this;
}

View View::name(Value<QString> name)
{
    QWidget* target = widget();
    target->setProperty(hasOwnNameProperty, true);
    follow(target, name, [=](const QString& value) { target->setAccessibleName(value); });
    return *this;
}

View View::passesClicks()
{
    widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    return *this;
}

View View::shortcut(const QString& keys)
{
    return shortcut(keys, pressing(widget()));
}

View View::shortcut(const QString& keys, Action action)
{
    addShortcut(widget(), keys, std::move(action));
    return *this;
}

View View::defaultAction()
{
    forEachInside<Tintable>(widget(), [](Tintable& button) { button.highlight(); });
    return shortcut("Return");
}

View View::cancelAction()
{
    return shortcut("Esc");
}

View View::onSubmit(Action action)
{
    forEachInside<Editable>(widget(), [&](Editable& control) { control.onSubmit = action; });
    return *this;
}

View View::onEditing(std::function<void(bool)> action)
{
    forEachInside<Editable>(widget(), [&](Editable& control) { control.onEditing = action; });
    return *this;
}

View View::onDoubleClick(Action action)
{
    filterEvents(widget(), [action](QEvent* event) {
        const bool isDoubleClick =
            event->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        if (isDoubleClick)
            action();
        return isDoubleClick;
    });
    return *this;
}

View View::onHover(std::function<void(bool)> action)
{
    filterEvents(widget(), [action](QEvent* event) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
            action(event->type() == QEvent::Enter);
        return false;
    });
    return *this;
}

View View::onAppear(Action action)
{
    // Spontaneous events are the window being minimised and restored.
    filterEvents(widget(), [action](QEvent* event) {
        if (event->type() == QEvent::Show && !event->spontaneous())
            action();
        return false;
    });
    return *this;
}

View View::onDisappear(Action action)
{
    auto isShown = std::make_shared<bool>(false);
    const Action disappear = [=] {
        if (std::exchange(*isShown, false))
            action();
    };
    new Finaliser(widget(), disappear);
    filterEvents(widget(), [=](QEvent* event) {
        if (event->type() == QEvent::Show)
            *isShown = true;
        else if (event->type() == QEvent::Hide && !event->spontaneous())
            disappear();
        return false;
    });
    return *this;
}

View View::onResize(std::function<void(QSize)> action)
{
    filterEvents(widget(), [action](QEvent* event) {
        if (event->type() == QEvent::Resize)
            action(static_cast<QResizeEvent*>(event)->size());
        return false;
    });
    return *this;
}

View View::keep(std::shared_ptr<void> object)
{
    new Finaliser(host(), [object] {});
    return *this;
}

View View::with(const std::function<void(QWidget*)>& use)
{
    use(widget());
    return *this;
}

} // namespace vellmore::ui
