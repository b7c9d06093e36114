// The kit's layouts. Main thread only.
//
// Qt's box layouts cannot tell an ideal width from a least one once texts wrap, which the variants of a row
// depend on. These measure the width first, then the height for that width, and place any widget.
#pragma once

#include "ui/kit/View.h"

#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace vellmore::ui {

/// What a widget asks for along one axis.
struct Extent {
    int least = 0;
    int ideal = 0;
    bool grows = false;

    /// The length that it takes out of `room`.
    int within(int room) const { return std::max(least, grows ? room : std::min(ideal, room)); }
};

/// Implemented by the widgets and layouts that know their extents, padding aside.
class Measurable {
public:
    virtual ~Measurable() = default;
    virtual Extent contentWidth() const = 0;
    virtual Extent contentHeight(int width) const = 0;
};

Extent widthOf(const QWidget* widget);
Extent heightOf(const QWidget* widget, int width);

/// Tells the layouts around `widget`, at once and even while it is hidden, that its extents have changed.
void extentsChanged(QWidget* widget);

/// What `Spacer` and `Divider` need to know of the container that they are in.
Qt::Orientation parentOrientation(const QWidget* widget);

inline constexpr char priorityProperty[] = "layoutPriority";
inline constexpr char anchorProperty[] = "layoutAnchor";
/// Below every other priority; such a child also grows only when no other does.
inline constexpr int spacerPriority = -1000;

/// Stands, never shown, for a changing list of views; they are children of the widget around it.
class GroupWidget final : public QWidget {
public:
    GroupWidget() { hide(); }
    ~GroupWidget() override;

    const std::vector<QPointer<QWidget>>& members() const { return m_members; }
    /// Deletes the members that are no longer listed.
    void setMembers(std::vector<QPointer<QWidget>> members);

private:
    std::vector<QPointer<QWidget>> m_members;
};

class BoxLayout : public QLayout, public Measurable {
public:
    explicit BoxLayout(Qt::Alignment alignment);

    void add(QWidget* child);
    void setContentAlignment(Qt::Alignment alignment);
    /// The children that take room, with groups spread out.
    std::vector<QWidget*> presentChildren() const;
    virtual Qt::Orientation orientation() const { return Qt::Vertical; }

    Extent contentWidth() const final;
    Extent contentHeight(int width) const final;

    void invalidate() override;
    void setGeometry(const QRect& bounds) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return contentHeight(width).ideal; }
    Qt::Orientations expandingDirections() const override;

    // The children are kept as widgets, not as layout items.
    void addItem(QLayoutItem* item) override;
    int count() const override { return 0; }
    QLayoutItem* itemAt(int) const override { return nullptr; }
    QLayoutItem* takeAt(int) override { return nullptr; }

protected:
    virtual Extent measureWidth() const = 0;
    virtual Extent measureHeight(int width) const = 0;
    virtual void place(const QRect& bounds) = 0;

    Qt::Alignment contentAlignment() const { return m_alignment; }
    /// Every child, present or not.
    std::vector<QWidget*> allChildren() const;

private:
    std::vector<QPointer<QWidget>> m_children;
    Qt::Alignment m_alignment;
    mutable std::optional<Extent> m_width;
    mutable std::vector<std::pair<int, Extent>> m_heights;
};

/// Null when the widget is not one of the kit's containers.
BoxLayout* boxLayout(const QWidget* widget);
/// Gives `box` its layout and its children.
QWidget* filled(QWidget* box, BoxLayout* layout, const Views& children);

/// `alignment` with the axes that it leaves out taken from `fallback`.
Qt::Alignment merged(Qt::Alignment alignment, Qt::Alignment fallback);
/// Where something starts that leaves `slack` unused along an axis.
int alignedOffset(Qt::Alignment alignment, Qt::Orientation axis, int slack);

BoxLayout* rowLayout(int spacing);
BoxLayout* columnLayout(int spacing);
/// With `sizedByFirst`, the later layers do not count towards the size.
BoxLayout* layersLayout(bool sizedByFirst);

} // namespace vellmore::ui
