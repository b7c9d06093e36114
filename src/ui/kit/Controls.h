// Buttons and bound controls. Main thread only.
//
// A control shows what its binding reads and writes only when the user acts: a value that the studio refuses
// snaps back, and showing a value never rounds it.
#pragma once

#include "ui/kit/Choice.h"
#include "ui/kit/View.h"

namespace vellmore::ui {

/// An ordinary push button; see `small`, `tint`, `destructive`, `defaultAction`.
View Button(Value<QString> title, Action action);
View Button(Value<QString> symbol, Value<QString> title, Action action);
/// A button that is nothing but its label; dress it with `padding` and `fill`.
View PlainButton(View label, Action action);
/// A plain button showing one symbol; `help` is its tooltip and its name.
View IconButton(Value<QString> symbol, Value<QString> help, Action action);
/// Text in the link colour.
View LinkButton(Value<QString> title, Action action);

/// A plain button that opens a menu, filled anew at each opening.
View MenuButton(View label, MenuBuilder build);
/// A push button with a title and a chevron that opens a menu.
View PopUpButton(Value<QString> title, MenuBuilder build);
/// The small chevron of a label that opens a menu.
View MenuIndicator();

View Checkbox(Value<QString> title, Binding<bool> on);
/// A switch without a title: give it a `name`, or see `FormToggle`.
View Switch(Binding<bool> on);
/// Continuous unless it has a `step`. It stretches unless it is given a width.
View Slider(Binding<double> value, Value<double> minimum, Value<double> maximum, double step = 0);
/// Minus and plus buttons.
View Stepper(Binding<int> value, int minimum, int maximum, int step = 1);

/// Writes at each keystroke. It stretches unless it is given a width.
View TextField(Value<QString> placeholder, Binding<QString> text);
/// The same without frame or fill.
View PlainTextField(Value<QString> placeholder, Binding<QString> text);
View SecureField(Value<QString> placeholder, Binding<QString> text);
/// Writes a whole number on Return and on leaving the field.
View NumberField(Value<QString> placeholder, Binding<int> value);
/// Several lines; give it a height.
View TextEditor(Binding<QString> text);
/// A swatch that opens the colour dialog.
View ColorWell(Binding<QColor> color);

View indexPicker(Binding<int> index, Value<ChoiceLabels> labels);
View indexPills(Binding<int> index, Value<ChoiceLabels> labels);

/// A pop-up button showing the current choice.
template <class T>
View Picker(const Binding<T>& selection, std::type_identity_t<Value<Choices<T>>> choices)
{
    return indexPicker(indexOfChoice(selection, choices), labelsOf(choices));
}

/// Choices side by side, the current one lit. They share the width when it is given one.
template <class T>
View Segmented(const Binding<T>& selection, std::type_identity_t<Value<Choices<T>>> choices)
{
    return indexPills(indexOfChoice(selection, choices), labelsOf(choices));
}

/// One lit-or-not button, and the tray that holds a row of them, for what `Segmented` cannot say.
View Pill(View label, Value<bool> current, Action action);
View PillTray(const Views& pills);

/// Dresses a button as a chip: muted on the control colour while off, in `accent` on a faint `accent` while on.
View Chip(View button, Value<bool> on, Color accent = Theme::ok, double fillOpacity = 0.16);

} // namespace vellmore::ui
