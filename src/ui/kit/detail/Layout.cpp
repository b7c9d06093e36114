#include "ui/kit/detail/Layout.h"

#include "ui/kit/detail/Surface.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace vellmore::ui {

namespace {

const Measurable* measurable(const QWidget* widget)
{
    if (const BoxLayout* layout = boxLayout(widget))
        return layout;
    return dynamic_cast<const Measurable*>(widget);
}

Extent padded(Extent extent, int padding)
{
    return {extent.least + padding, extent.ideal + padding, extent.grows};
}

/// Applies what the modifiers, or a stock widget's own policy, say on top of the content's extent.
Extent constrained(Extent extent, QSizePolicy::Policy policy, int minimum, int maximum)
{
    if (policy & QSizePolicy::ExpandFlag || policy == QSizePolicy::Ignored)
        extent.grows = true;
    if (!(policy & QSizePolicy::GrowFlag) || minimum == maximum)
        extent.grows = false;
    if (!(policy & QSizePolicy::ShrinkFlag))
        extent.least = extent.ideal;
    if (minimum > 0)
        extent.least = extent.grows ? minimum : std::max(extent.least, minimum);
    extent.least = std::min(extent.least, maximum);
    extent.ideal = std::clamp(extent.ideal, extent.least, maximum);
    return extent;
}

bool stockLayoutGrows(const QWidget* widget, Qt::Orientation axis)
{
    return widget->layout() && widget->layout()->expandingDirections().testFlag(axis);
}

bool isExplicitlyHidden(const QWidget* widget)
{
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

/// A bare container with nothing to show takes no room, and no spacing either.
bool isEmptyBox(const QWidget* widget)
{
    const auto* box = dynamic_cast<const Box*>(widget);
    const BoxLayout* layout = box ? boxLayout(box) : nullptr;
    if (!layout)
        return false;
    const bool isBare = !box->isFilled() && box->sizePolicy() == QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
        && box->minimumSize().isNull();
    return (box->isWrapper || isBare) && layout->presentChildren().empty();
}

void spread(const std::vector<QPointer<QWidget>>& children, std::vector<QWidget*>& into)
{
    for (QWidget* child : children) {
        if (const auto* group = dynamic_cast<GroupWidget*>(child))
            spread(group->members(), into);
        else if (child)
            into.push_back(child);
    }
}

void adopt(QWidget* host, QWidget* child)
{
    child->setParent(host);
    if (const auto* group = dynamic_cast<GroupWidget*>(child)) {
        for (QWidget* member : group->members()) {
            if (member)
                adopt(host, member);
        }
    } else if (host->isVisible() && !isExplicitlyHidden(child)) {
        child->show();
    }
}

} // namespace

Extent widthOf(const QWidget* widget)
{
    widget->ensurePolished();
    Extent extent;
    if (const Measurable* content = measurable(widget)) {
        const QMargins padding = widget->contentsMargins();
        extent = padded(content->contentWidth(), padding.left() + padding.right());
    } else {
        extent = {std::max(widget->minimumSizeHint().width(), 0), std::max(widget->sizeHint().width(), 0),
            stockLayoutGrows(widget, Qt::Horizontal)};
    }
    return constrained(extent, widget->sizePolicy().horizontalPolicy(), widget->minimumWidth(), widget->maximumWidth());
}

Extent heightOf(const QWidget* widget, int width)
{
    widget->ensurePolished();
    Extent extent;
    if (const Measurable* content = measurable(widget)) {
        const QMargins padding = widget->contentsMargins();
        const int inside = std::max(width - padding.left() - padding.right(), 0);
        extent = padded(content->contentHeight(inside), padding.top() + padding.bottom());
    } else {
        const int ideal = std::max(widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height(), 0);
        const bool grows = stockLayoutGrows(widget, Qt::Vertical) || widget->sizePolicy().expandingDirections() & Qt::Vertical;
        extent = {grows ? std::max(widget->minimumSizeHint().height(), 0) : ideal, ideal, grows};
    }
    return constrained(extent, widget->sizePolicy().verticalPolicy(), widget->minimumHeight(), widget->maximumHeight());
}

void extentsChanged(QWidget* widget)
{
    while (!widget->isWindow()) {
        widget = widget->parentWidget();
        if (QLayout* layout = widget->layout())
            return layout->invalidate();
        QCoreApplication::postEvent(widget, new QEvent(QEvent::LayoutRequest));
    }
}

Qt::Orientation parentOrientation(const QWidget* widget)
{
    const BoxLayout* layout = widget->parentWidget() ? boxLayout(widget->parentWidget()) : nullptr;
    return layout ? layout->orientation() : Qt::Vertical;
}

GroupWidget::~GroupWidget()
{
    for (const QPointer<QWidget>& member : m_members)
        delete member.data();
}

void GroupWidget::setMembers(std::vector<QPointer<QWidget>> members)
{
    if (members == m_members)
        return;
    QSet<QWidget*> kept;
    for (QWidget* member : members)
        kept.insert(member);
    for (const QPointer<QWidget>& member : std::exchange(m_members, std::move(members))) {
        if (!kept.contains(member))
            delete member.data();
    }
    // Until the group is put into a container, it holds its members itself.
    QWidget* host = parentWidget() ? parentWidget() : this;
    for (QWidget* member : m_members) {
        if (member && member->parentWidget() != host)
            adopt(host, member);
    }
    extentsChanged(this);
    host->update();
}

BoxLayout::BoxLayout(Qt::Alignment alignment)
    : m_alignment(alignment)
{
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(SetNoConstraint);
}

void BoxLayout::add(QWidget* child)
{
    m_children.emplace_back(child);
    adopt(parentWidget(), child);
    invalidate();
}

void BoxLayout::addItem(QLayoutItem* item)
{
    if (item->widget())
        add(item->widget());
    delete item;
}

void BoxLayout::setContentAlignment(Qt::Alignment alignment)
{
    m_alignment = merged(alignment, m_alignment);
    invalidate();
}

std::vector<QWidget*> BoxLayout::allChildren() const
{
    std::vector<QWidget*> children;
    spread(m_children, children);
    return children;
}

std::vector<QWidget*> BoxLayout::presentChildren() const
{
    std::vector<QWidget*> children = allChildren();
    std::erase_if(children, [](const QWidget* child) { return isExplicitlyHidden(child) || isEmptyBox(child); });
    return children;
}

Extent BoxLayout::contentWidth() const
{
    if (!m_width)
        m_width = measureWidth();
    return *m_width;
}

Extent BoxLayout::contentHeight(int width) const
{
    constexpr size_t widthsRemembered = 4;
    for (const auto& [knownWidth, height] : m_heights) {
        if (knownWidth == width)
            return height;
    }
    const Extent height = measureHeight(width);
    if (m_heights.size() == widthsRemembered)
        m_heights.erase(m_heights.begin());
    m_heights.emplace_back(width, height);
    return height;
}

void BoxLayout::invalidate()
{
    m_width.reset();
    m_heights.clear();
    QLayout::invalidate();
    if (QWidget* box = parentWidget())
        extentsChanged(box);
}

void BoxLayout::setGeometry(const QRect& bounds)
{
    QLayout::setGeometry(bounds);
    for (QWidget* child : allChildren()) {
        if (isEmptyBox(child))
            child->resize(0, 0);
    }
    place(bounds);
}

QSize BoxLayout::sizeHint() const
{
    const int width = contentWidth().ideal;
    return {width, contentHeight(width).ideal};
}

QSize BoxLayout::minimumSize() const
{
    return {contentWidth().least, contentHeight(contentWidth().ideal).least};
}

Qt::Orientations BoxLayout::expandingDirections() const
{
    Qt::Orientations directions;
    directions.setFlag(Qt::Horizontal, contentWidth().grows);
    directions.setFlag(Qt::Vertical, contentHeight(contentWidth().ideal).grows);
    return directions;
}

BoxLayout* boxLayout(const QWidget* widget)
{
    return dynamic_cast<BoxLayout*>(widget->layout());
}

QWidget* filled(QWidget* box, BoxLayout* layout, const Views& children)
{
    box->setLayout(layout);
    for (const View& child : children) {
        if (child.content())
            layout->add(child.content());
    }
    return box;
}

Qt::Alignment merged(Qt::Alignment alignment, Qt::Alignment fallback)
{
    for (const Qt::AlignmentFlag axis : {Qt::AlignHorizontal_Mask, Qt::AlignVertical_Mask}) {
        if (!(alignment & axis))
            alignment |= fallback & axis;
    }
    return alignment;
}

int alignedOffset(Qt::Alignment alignment, Qt::Orientation axis, int slack)
{
    const bool isHorizontal = axis == Qt::Horizontal;
    if (alignment & (isHorizontal ? Qt::AlignHCenter : Qt::AlignVCenter))
        return std::max(slack, 0) / 2;
    return alignment & (isHorizontal ? Qt::AlignRight : Qt::AlignBottom) ? std::max(slack, 0) : 0;
}

} // namespace vellmore::ui
