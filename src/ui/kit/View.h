// `View`: a handle on a widget being built, with the modifiers that dress it. Main thread only.
//
// Modifiers set properties, so their order does not matter: a size always includes the padding, and the fill
// always covers both. Fonts, colours and control sizes reach everything inside.
#pragma once

#include "ui/kit/State.h"
#include "ui/kit/Theme.h"

#include <QFont>
#include <QSize>

#include <vector>

class QWidget;

namespace vellmore::ui {

class Menu;
class View;
struct Alert;

using Views = std::vector<View>;
using Builder = std::function<View()>;
using MenuBuilder = std::function<void(Menu&)>;

enum class Weight { regular = 400, medium = 500, semibold = 600, bold = 700, heavy = 800, black = 900 };
enum class Edge { top, leading, bottom, trailing };

class View {
public:
    /// Nothing: containers skip it.
    View() = default;
    /// Any widget is a view. It belongs to the container that it is put into.
    View(QWidget* widget)
        : m_widget(widget)
    {
    }

    /// The widget, to put into a window or to keep a pointer to.
    QWidget* widget();
    /// For containers: unlike `widget()`, leaves a group unwrapped and nothing null.
    QWidget* content() const { return m_widget; }

    // Lettering.
    View font(int size);
    View font(int size, Value<Weight> weight);
    View weight(Value<Weight> weight);
    View monospaced();
    /// Keeps a text's width steady while its digits change.
    View steadyDigits();
    View letterSpacing(double points);
    View color(Value<Color> color);
    /// Cuts texts with an ellipsis after so many lines. Without it they wrap freely.
    View lines(int count);
    /// Lets a one-line text shrink to this fraction of its size before it is cut.
    View shrinksTo(double fraction);

    // Surface.
    View padding(int all);
    View padding(int horizontal, int vertical);
    View padding(int left, int top, int right, int bottom);
    View fill(Value<Color> color);
    View fill(Value<Color> color, double radius);
    View capsule(Value<Color> color);
    View radius(double radius);
    View border(Value<Color> color, double width = 1);
    View opacity(Value<double> opacity);
    /// Clear space outside the fill.
    View margin(int left, int top, int right, int bottom);

    // Size. A container stretches when something in it does.
    View width(Value<int> width);
    View height(Value<int> height);
    View size(int width, int height);
    View minWidth(Value<int> width);
    View minHeight(Value<int> height);
    View maxWidth(Value<int> width);
    View maxHeight(Value<int> height);
    View fillWidth();
    View fillHeight();
    /// Always at its ideal width: neither stretched nor squeezed.
    View fixedWidth();
    /// Never taller than its content, though it may be shorter (for a `Scroll`).
    View hugHeight();
    /// When room is short, lower priorities give way first. The default is 0.
    View priority(int priority);
    /// Where the content lies inside this view. An axis left out keeps its default.
    View align(Qt::Alignment alignment);
    /// Where this view lies in `Layers`.
    View anchor(Qt::Alignment alignment);
    /// Lays `over` on this view without changing its size.
    View overlay(View over, Qt::Alignment alignment = Qt::AlignCenter);

    // Controls.
    View small();
    View mini();
    /// The fill of a `Button`, or the active part of a slider, switch or bar.
    View tint(Value<Color> color);
    View destructive();
    View enabled(Value<bool> enabled);
    /// Hides without destroying; see `When` for content that should not exist meanwhile.
    View visible(Value<bool> visible);
    /// The tooltip. It also names a button that has no text.
    View help(Value<QString> text);
    /// The accessible name.
    View name(Value<QString> name);
    View passesClicks();
    /// Presses this button while it is shown, e.g. "Ctrl+Shift+M". Digits go by physical key.
    View shortcut(const QString& keys);
    View shortcut(const QString& keys, Action action);
    /// The button that Return presses; it is highlighted.
    View defaultAction();
    /// The button that Escape presses.
    View cancelAction();

    // Events.
    /// Return in a text field.
    View onSubmit(Action action);
    /// A slider's drag starts (true) or ends (false); a text field gains or loses the keyboard.
    View onEditing(std::function<void(bool)> action);
    View onDoubleClick(Action action);
    View onHover(std::function<void(bool)> action);
    View onAppear(Action action);
    View onDisappear(Action action);
    View onResize(std::function<void(QSize)> action);
    /// Runs `action` each time what `read` returns is different; not for the first value.
    template <class Read>
    View onChange(Read read, Action action)
    {
        using T = std::remove_cvref_t<std::invoke_result_t<Read&>>;
        follow<T>(host(), read, [action, isFirst = true](const T&) mutable {
            if (!std::exchange(isFirst, false))
                action();
        });
        return *this;
    }
    /// Keeps an object alive as long as the view.
    View keep(std::shared_ptr<void> object);
    /// Hands over the widget, for what no modifier does.
    View with(const std::function<void(QWidget*)>& use);

    // Presentations. Their content is built on opening and destroyed on closing; closing writes false.
    View contextMenu(MenuBuilder build);
    View popover(Binding<bool> shown, Builder build, Edge edge = Edge::bottom);
    View sheet(Binding<bool> shown, Builder build, const QString& title = {});
    View alert(Binding<bool> shown, std::function<Alert()> build);

private:
    /// The owner for observers; unlike `widget()` it leaves a group unwrapped.
    QObject* host();
    /// The widget as one that can be padded and filled, wrapping it if need be.
    QWidget* surface();

    QWidget* m_widget = nullptr;
};

} // namespace vellmore::ui
