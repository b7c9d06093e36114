// The slider and the text fields. Main thread only.
#include "ui/kit/Controls.h"
#include "ui/kit/detail/Surface.h"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace vellmore::ui {

namespace {

constexpr double fieldRadius = 6;

void report(const Editable& control, bool isEditing)
{
    if (control.onEditing)
        control.onEditing(isEditing);
}

/// The base class's whole-number position serves the keyboard and screen readers; the pointer is finer.
class SliderWidget final : public QAbstractSlider, public Measurable, public Tintable, public Editable {
public:
    SliderWidget(const Binding<double>& value, const Value<double>& minimum, const Value<double>& maximum, double step)
        : m_value(value)
        , m_step(step)
    {
        setOrientation(Qt::Horizontal);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setFocusPolicy(Qt::TabFocus);
        setRange(0, positions);
        connect(this, &QAbstractSlider::valueChanged, this, [this](int position) { write(double(position) / positions); });
        observe(this, [=, this] { show(value(), minimum(), maximum()); });
    }

    void setTint(Color color) override
    {
        m_tint = color;
        update();
    }

private:
    static constexpr int positions = 1000;

    void show(double value, double minimum, double maximum)
    {
        m_minimum = minimum;
        m_span = maximum - minimum;
        const double fraction = m_span > 0 && value > minimum ? std::min((value - minimum) / m_span, 1.0) : 0;
        const QSignalBlocker silence(this);
        setValue(qRound(fraction * positions));
        setSingleStep(m_step > 0 && m_span > 0 ? qRound(positions * m_step / m_span) : positions / 40);
        setPageStep(std::max(singleStep(), positions / 10));
        if (std::exchange(m_fraction, fraction) != fraction)
            update();
    }

    void write(double fraction)
    {
        double offset = std::clamp(fraction, 0.0, 1.0) * m_span;
        if (m_step > 0)
            offset = std::min(std::round(offset / m_step) * m_step, m_span);
        m_value.set(m_minimum + offset);
    }

    int knob() const
    {
        constexpr int diameters[] = {16, 14, 12};
        return diameters[int(controlSize(this))];
    }
    double travel() const { return std::max(width() - knob(), 1); }
    Extent contentWidth() const override { return {40, 100, true}; }
    Extent contentHeight(int) const override { return {knob() + 2, knob() + 2}; }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return event->ignore();
        setSliderDown(true);
        report(*this, true);
        // Taking hold of the knob must not move it.
        const double fromKnob = event->position().x() - knob() / 2.0 - m_fraction * travel();
        const bool isOnKnob = std::abs(fromKnob) <= knob() / 2.0;
        m_grip = isOnKnob ? fromKnob : 0;
        if (!isOnKnob)
            mouseMoveEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (isSliderDown())
            write((event->position().x() - m_grip - knob() / 2.0) / travel());
    }

    void endDrag()
    {
        if (!isSliderDown())
            return;
        setSliderDown(false);
        report(*this, false);
    }
    void mouseReleaseEvent(QMouseEvent*) override { endDrag(); }
    void hideEvent(QHideEvent*) override { endDrag(); }
    // Scrolling a panel must not change the volumes that pass under the pointer.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(isEnabled() ? 1 : Theme::disabledOpacity);
        const double thickness = controlSize(this) == ControlSize::regular ? 4 : 3;
        const QRectF handle(m_fraction * travel(), (height() - knob()) / 2, knob(), knob());
        QRectF track(0, std::round((height() - thickness) / 2), width(), thickness);
        paintRounded(painter, track, capsuleRadius, Theme::lineStrong);
        track.setRight(handle.center().x());
        paintRounded(painter, track, capsuleRadius, m_tint);
        paintRounded(painter, handle, capsuleRadius, Theme::text, Theme::background.opacity(0.35));
        paintFocusRing(painter, this, handle, capsuleRadius);
    }

    Binding<double> m_value;
    const double m_step;
    double m_minimum = 0;
    double m_span = 0;
    double m_fraction = 0;
    double m_grip = 0;
    Color m_tint = Theme::ok;
};

class FieldWidget final : public QLineEdit, public Measurable, public Editable {
public:
    enum class Writing { eachKey, whenDone };

    FieldWidget(const Value<QString>& placeholder, const Binding<QString>& text, Writing writing, bool isFramed)
        : m_text(text)
        , m_isFramed(isFramed)
    {
        setFrame(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setTextMargins(isFramed ? 6 : 0, 0, isFramed ? 6 : 0, 0);
        QPalette see;
        see.setColor(QPalette::Base, Qt::transparent);
        setPalette(see);
        follow(this, placeholder, [this](const QString& value) {
            setPlaceholderText(value);
            if (!property(hasOwnNameProperty).toBool())
                setAccessibleName(value);
        });
        observe(this, [this] { showStored(m_text()); });
        connect(this, &QLineEdit::textEdited, this, [=, this](const QString& typed) {
            if (writing == Writing::eachKey)
                m_text.set(typed);
            m_storedWhenTyped = m_text();
        });
        connect(this, &QLineEdit::editingFinished, this, [=, this] {
            if (writing == Writing::whenDone && isModified())
                m_text.set(this->text());
            m_storedWhenTyped.reset();
            showStored(m_text());
        });
    }

private:
    /// What the user types stays as typed, even if it is stored trimmed, until the state really changes.
    void showStored(const QString& stored)
    {
        if (stored == m_storedWhenTyped)
            return;
        m_storedWhenTyped.reset();
        if (stored != text()) {
            setText(stored);
            if (!hasFocus())
                setCursorPosition(0);
        }
    }

    Extent contentWidth() const override { return {40, 140, true}; }
    Extent contentHeight(int) const override
    {
        const int padding = !m_isFramed ? 2 : controlSize(this) == ControlSize::regular ? 10 : 7;
        return {fontMetrics().height() + padding, fontMetrics().height() + padding};
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            report(*this, event->type() == QEvent::FocusIn);
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QLineEdit::event(event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & Qt::ControlModifier)
            return QLineEdit::event(event);
        // Return commits the field before it presses a default button; a field that submits keeps it.
        Q_EMIT editingFinished();
        if (event->type() == QEvent::KeyPress && onSubmit)
            onSubmit();
        event->setAccepted(bool(onSubmit));
        return true;
    }

    void paintEvent(QPaintEvent* event) override
    {
        if (m_isFramed) {
            QPainter painter(this);
            painter.setOpacity(isEnabled() ? 1 : Theme::disabledOpacity);
            paintRounded(painter, rect(), fieldRadius, Theme::control, hasFocus() ? Theme::ok.opacity(0.7) : Theme::line);
        }
        QLineEdit::paintEvent(event);
    }

    Binding<QString> m_text;
    const bool m_isFramed;
    std::optional<QString> m_storedWhenTyped;
};

} // namespace

View Slider(Binding<double> value, Value<double> minimum, Value<double> maximum, double step)
{
    return new SliderWidget(value, minimum, maximum, step);
}

View TextField(Value<QString> placeholder, Binding<QString> text)
{
    return new FieldWidget(placeholder, text, FieldWidget::Writing::eachKey, true);
}

View PlainTextField(Value<QString> placeholder, Binding<QString> text)
{
    return new FieldWidget(placeholder, text, FieldWidget::Writing::eachKey, false);
}

View SecureField(Value<QString> placeholder, Binding<QString> text)
{
    auto* field = new FieldWidget(placeholder, text, FieldWidget::Writing::eachKey, true);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

View NumberField(Value<QString> placeholder, Binding<int> value)
{
    const auto write = [value](QString text) {
        bool isNumber = false;
        const int number = text.removeIf([](QChar character) { return character.isSpace(); }).toInt(&isNumber);
        if (isNumber)
            value.set(number);
    };
    auto* field =
        new FieldWidget(placeholder, {[value] { return QString::number(value()); }, write}, FieldWidget::Writing::whenDone, true);
    field->setAlignment(Qt::AlignRight);
    return field;
}

View TextEditor(Binding<QString> text)
{
    auto* editor = new QPlainTextEdit;
    editor->setFrameShape(QFrame::NoFrame);
    editor->setTabChangesFocus(true);
    editor->viewport()->setAutoFillBackground(false);
    observe(editor, [=] {
        const QSignalBlocker silence(editor);
        if (const QString stored = text(); stored != editor->toPlainText())
            editor->setPlainText(stored);
    });
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, [=] { text.set(editor->toPlainText()); });
    filterEvents(editor, [](QEvent* event) {
        const bool takesReturn = event->type() == QEvent::ShortcutOverride
            && static_cast<QKeyEvent*>(event)->matches(QKeySequence::InsertParagraphSeparator);
        if (takesReturn)
            event->accept();
        return takesReturn;
    });
    return View(editor).padding(4).fill(Theme::control, fieldRadius).border(Theme::line).with([=](QWidget* frame) {
        frame->setFocusProxy(editor);
    });
}

} // namespace vellmore::ui
