// Rows, columns and layers. Main thread only.
#include "ui/kit/detail/Layout.h"

#include <algorithm>
#include <set>

namespace vellmore::ui {

namespace {

/// One child's claim along the axis of a stack.
struct Claim {
    Extent extent;
    int most = QWIDGETSIZE_MAX;
    int priority = 0;
    /// The range that the current step of sharing may choose from, and its choice.
    int low = 0;
    int high = 0;
    int length = 0;
};

int lengthAtLevel(const std::vector<Claim>& claims, int level)
{
    int total = 0;
    for (const Claim& claim : claims)
        total += std::clamp(level, claim.low, claim.high);
    return total;
}

/// Makes the lengths as equal as their ranges allow while they add up to at most `room`.
void level(std::vector<Claim>& claims, int room)
{
    int level = 0;
    for (int above = std::max(room, 0) + 1; above - level > 1;) {
        const int middle = (level + above) / 2;
        (lengthAtLevel(claims, middle) <= room ? level : above) = middle;
    }
    int spare = room - lengthAtLevel(claims, level);
    for (Claim& claim : claims) {
        claim.length = std::clamp(level, claim.low, claim.high);
        if (spare > 0 && claim.length == level && level < claim.high) {
            ++claim.length;
            --spare;
        }
        claim.low = claim.high = claim.length;
    }
}

/// Everything gets its least length; then, by falling priority, its ideal one; what is left goes to the
/// children that grow, and last to the spacers.
void share(std::vector<Claim>& claims, int room)
{
    std::set<int, std::greater<>> priorities;
    for (Claim& claim : claims) {
        claim.low = claim.high = claim.length = claim.extent.least;
        priorities.insert(claim.priority);
    }
    const auto raise = [&](auto limit) {
        for (Claim& claim : claims)
            claim.high = std::max(claim.low, limit(claim));
        level(claims, room);
    };
    for (const int priority : priorities)
        raise([=](const Claim& claim) { return claim.priority == priority ? claim.extent.ideal : 0; });
    raise([](const Claim& claim) { return claim.extent.grows && claim.priority != spacerPriority ? claim.most : 0; });
    raise([](const Claim& claim) { return claim.extent.grows ? claim.most : 0; });
}

Claim claimOf(const QWidget* child, Extent extent, int most)
{
    return {.extent = extent, .most = most, .priority = child->property(priorityProperty).toInt()};
}

void addAlong(Extent& total, const Extent& child)
{
    total = {total.least + child.least, total.ideal + child.ideal, total.grows || child.grows};
}

void addAcross(Extent& total, const Extent& child)
{
    total = {std::max(total.least, child.least), std::max(total.ideal, child.ideal), total.grows || child.grows};
}

int widthIn(const QWidget* child, int room)
{
    return std::min(widthOf(child).within(room), child->maximumWidth());
}

int heightIn(const QWidget* child, int width, int room)
{
    return std::min(heightOf(child, width).within(room), child->maximumHeight());
}

class StackLayout : public BoxLayout {
protected:
    StackLayout(int spacing, Qt::Alignment alignment)
        : BoxLayout(alignment)
        , m_spacing(spacing)
    {
    }

    int gaps(size_t count) const { return count > 1 ? m_spacing * int(count - 1) : 0; }
    int start(const std::vector<Claim>& claims, int room) const
    {
        return alignedOffset(contentAlignment(), orientation(), room - gaps(claims.size()) - lengthAtLevel(claims, 0));
    }

    const int m_spacing;
};

class RowLayout final : public StackLayout {
public:
    explicit RowLayout(int spacing)
        : StackLayout(spacing, Qt::AlignLeft | Qt::AlignVCenter)
    {
    }
    Qt::Orientation orientation() const override { return Qt::Horizontal; }

private:
    std::vector<Claim> widths(const std::vector<QWidget*>& children, int room) const
    {
        std::vector<Claim> claims;
        for (const QWidget* child : children)
            claims.push_back(claimOf(child, widthOf(child), child->maximumWidth()));
        share(claims, room - gaps(children.size()));
        return claims;
    }

    Extent measureWidth() const override
    {
        const auto children = presentChildren();
        Extent total{gaps(children.size()), gaps(children.size())};
        for (const QWidget* child : children)
            addAlong(total, widthOf(child));
        return total;
    }

    Extent measureHeight(int width) const override
    {
        const auto children = presentChildren();
        const auto claims = widths(children, width);
        Extent total;
        for (size_t index = 0; index < children.size(); ++index)
            addAcross(total, heightOf(children[index], claims[index].length));
        return total;
    }

    void place(const QRect& bounds) override
    {
        const auto children = presentChildren();
        const auto claims = widths(children, bounds.width());
        int x = bounds.x() + start(claims, bounds.width());
        for (size_t index = 0; index < children.size(); ++index) {
            const int width = claims[index].length;
            const int height = heightIn(children[index], width, bounds.height());
            const int y = bounds.y() + alignedOffset(contentAlignment(), Qt::Vertical, bounds.height() - height);
            children[index]->setGeometry(x, y, width, height);
            x += width + m_spacing;
        }
    }
};

class ColumnLayout final : public StackLayout {
public:
    explicit ColumnLayout(int spacing)
        : StackLayout(spacing, Qt::AlignLeft | Qt::AlignTop)
    {
    }

private:
    Extent measureWidth() const override
    {
        Extent total;
        for (const QWidget* child : presentChildren())
            addAcross(total, widthOf(child));
        return total;
    }

    Extent measureHeight(int width) const override
    {
        const auto children = presentChildren();
        Extent total{gaps(children.size()), gaps(children.size())};
        for (const QWidget* child : children)
            addAlong(total, heightOf(child, widthIn(child, width)));
        return total;
    }

    void place(const QRect& bounds) override
    {
        const auto children = presentChildren();
        std::vector<int> widths;
        std::vector<Claim> claims;
        for (const QWidget* child : children) {
            widths.push_back(widthIn(child, bounds.width()));
            claims.push_back(claimOf(child, heightOf(child, widths.back()), child->maximumHeight()));
        }
        share(claims, bounds.height() - gaps(children.size()));
        int y = bounds.y() + start(claims, bounds.height());
        for (size_t index = 0; index < children.size(); ++index) {
            const int x = bounds.x() + alignedOffset(contentAlignment(), Qt::Horizontal, bounds.width() - widths[index]);
            children[index]->setGeometry(x, y, widths[index], claims[index].length);
            y += claims[index].length + m_spacing;
        }
    }
};

class LayersLayout final : public BoxLayout {
public:
    explicit LayersLayout(bool sizedByFirst)
        : BoxLayout(Qt::AlignCenter)
        , m_isSizedByFirst(sizedByFirst)
    {
    }

private:
    std::vector<QWidget*> sizingChildren() const
    {
        auto children = presentChildren();
        if (m_isSizedByFirst && !children.empty())
            children.resize(1);
        return children;
    }

    Extent measureWidth() const override
    {
        Extent total;
        for (const QWidget* child : sizingChildren())
            addAcross(total, widthOf(child));
        return total;
    }

    Extent measureHeight(int width) const override
    {
        Extent total;
        for (const QWidget* child : sizingChildren())
            addAcross(total, heightOf(child, widthIn(child, width)));
        return total;
    }

    void place(const QRect& bounds) override
    {
        const auto children = presentChildren();
        for (QWidget* child : children) {
            if (m_isSizedByFirst && child == children.front()) {
                child->setGeometry(bounds);
                continue;
            }
            const auto anchor = merged(Qt::Alignment(child->property(anchorProperty).toInt()), contentAlignment());
            const int width = widthIn(child, bounds.width());
            const int height = heightIn(child, width, bounds.height());
            child->setGeometry(bounds.x() + alignedOffset(anchor, Qt::Horizontal, bounds.width() - width),
                bounds.y() + alignedOffset(anchor, Qt::Vertical, bounds.height() - height), width, height);
        }
        // A layer built later would otherwise lie over those listed after it.
        if (std::exchange(m_stacked, children) != children) {
            for (QWidget* child : children)
                child->raise();
        }
    }

    const bool m_isSizedByFirst;
    std::vector<QWidget*> m_stacked;
};

} // namespace

BoxLayout* rowLayout(int spacing)
{
    return new RowLayout(spacing);
}

BoxLayout* columnLayout(int spacing)
{
    return new ColumnLayout(spacing);
}

BoxLayout* layersLayout(bool sizedByFirst)
{
    return new LayersLayout(sizedByFirst);
}

} // namespace vellmore::ui
