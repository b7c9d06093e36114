// The widgets that the modifiers dress, and the small painting helpers that they share. Main thread only.
#pragma once

#include "ui/kit/Events.h"
#include "ui/kit/detail/Layout.h"

#include <QAbstractButton>

namespace vellmore::ui {

inline constexpr double capsuleRadius = 10'000;

/// Paints a rounded rectangle whose border lies inside `bounds`.
void paintRounded(QPainter& painter, const QRectF& bounds, double radius, Color fill, Color border = {}, double borderWidth = 1);

/// The fill and border of a widget; its padding is the widget's contents margins.
class Surface {
public:
    virtual ~Surface() = default;

    bool isFilled() const { return fill.alpha > 0 || border.alpha > 0; }

    Color fill;
    Color border;
    double borderWidth = 1;
    double radius = 0;

protected:
    /// Also readies `painter` for the content: antialiased, and faded while the widget is disabled.
    void paintSurface(QPainter& painter, const QWidget* widget) const;
};

class Box : public QWidget, public Surface {
public:
    /// Exists only to carry the modifiers of a group, and vanishes with that group's content.
    bool isWrapper = false;

protected:
    void paintEvent(QPaintEvent*) override;
};

/// A widget without children that knows its own extents.
class Leaf : public QWidget, public Surface, public Measurable {
public:
    QSize sizeHint() const override;

protected:
    virtual void paintContent(QPainter& painter, const QRectF& inside) = 0;
    void paintEvent(QPaintEvent*) final;
    /// The colour of the lettering here.
    Color ink() const;
};

/// What the text modifiers reach.
class TextStyle {
public:
    virtual ~TextStyle() = default;
    virtual QString shownText() const = 0;
    virtual void setLineLimit(int count) = 0;
    virtual void setLeastScale(double fraction) = 0;
    virtual void setSteadyDigits() = 0;
    virtual void setTextAlignment(Qt::Alignment alignment) = 0;
};

/// A control with an active part that `tint` colours.
class Tintable {
public:
    virtual ~Tintable() = default;
    virtual void setTint(Color color) = 0;
    /// Makes a button stand out as the default one, unless it has a tint of its own.
    virtual void highlight() {}
};

/// A control that reports `onSubmit` and `onEditing`.
struct Editable {
    virtual ~Editable() = default;
    Action onSubmit;
    std::function<void(bool)> onEditing;
};

enum class ControlSize { regular, small, mini };
inline constexpr char controlSizeProperty[] = "controlSize";
/// The size set on the widget or on the nearest container around it.
ControlSize controlSize(const QWidget* widget);

inline constexpr char hasOwnNameProperty[] = "hasOwnName";
/// Gives the button at or around `widget` the name of its first text, or else of its tooltip.
void refreshButtonName(QWidget* widget);

/// Shows where the keyboard is; controls take it only through the Tab key.
void paintFocusRing(QPainter& painter, const QWidget* widget, const QRectF& bounds, double radius);

/// A floating menu's `QAction` property: "destructive" or "section".
inline constexpr char menuRoleProperty[] = "menuLook";
inline constexpr char menuSymbolProperty[] = "menuSymbol";

} // namespace vellmore::ui
