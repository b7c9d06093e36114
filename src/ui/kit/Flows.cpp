// The containers that choose lines, cells or a variant according to their width. Main thread only.
#include "ui/kit/Containers.h"
#include "ui/kit/detail/Surface.h"

#include <algorithm>
#include <cmath>

namespace vellmore::ui {

namespace {

/// A layout that is a pure function from a width to one rectangle per child.
class FlowLayout : public BoxLayout {
protected:
    using BoxLayout::BoxLayout;
    virtual std::vector<QRect> frames(const std::vector<QWidget*>& children, int width) const = 0;

    Extent measureHeight(int width) const final
    {
        int height = 0;
        for (const QRect& frame : frames(presentChildren(), width))
            height = std::max(height, frame.y() + frame.height());
        return {height, height};
    }

    void place(const QRect& bounds) final
    {
        const auto children = presentChildren();
        const auto rectangles = frames(children, bounds.width());
        for (size_t index = 0; index < children.size(); ++index)
            children[index]->setGeometry(rectangles[index].translated(bounds.topLeft()));
    }
};

class WrapLayout final : public FlowLayout {
public:
    WrapLayout(int spacing, int lineSpacing)
        : FlowLayout(Qt::AlignVCenter)
        , m_spacing(spacing)
        , m_lineSpacing(lineSpacing)
    {
    }
    Qt::Orientation orientation() const override { return Qt::Horizontal; }

private:
    Extent measureWidth() const override
    {
        Extent total;
        for (int gap = 0; const QWidget* child : presentChildren()) {
            const Extent width = widthOf(child);
            total.least = std::max(total.least, width.least);
            total.ideal += std::exchange(gap, m_spacing) + width.ideal;
        }
        return total;
    }

    std::vector<QRect> frames(const std::vector<QWidget*>& children, int room) const override
    {
        std::vector<QRect> frames;
        size_t lineStart = 0;
        int x = 0;
        int y = 0;
        int lineHeight = 0;
        const auto endLine = [&] {
            for (; lineStart < frames.size(); ++lineStart) {
                QRect& frame = frames[lineStart];
                frame.moveTop(y + alignedOffset(contentAlignment(), Qt::Vertical, lineHeight - frame.height()));
            }
            y += std::exchange(lineHeight, 0) + m_lineSpacing;
            x = 0;
        };
        for (const QWidget* child : children) {
            const Extent extent = widthOf(child);
            const int width = std::max(extent.least, std::min(extent.ideal, room));
            if (lineStart < frames.size() && x + width > room)
                endLine();
            frames.emplace_back(x, 0, width, heightOf(child, width).ideal);
            lineHeight = std::max(lineHeight, frames.back().height());
            x += width + m_spacing;
        }
        endLine();
        return frames;
    }

    const int m_spacing;
    const int m_lineSpacing;
};

/// The cell `index` of `count` equal ones, rounded so that together they cover the width exactly.
QRect cell(int index, int count, int spacing, int width, int y, int height)
{
    const int left = (width + spacing) * index / count;
    return {left, y, (width + spacing) * (index + 1) / count - spacing - left, height};
}

class TabGridLayout final : public FlowLayout {
public:
    TabGridLayout(int spacing, int perRow)
        : FlowLayout(Qt::AlignTop)
        , m_spacing(spacing)
        , m_perRow(std::max(perRow, 1))
    {
    }

private:
    Extent measureWidth() const override
    {
        constexpr int widthWhenFree = 300;
        return {0, widthWhenFree, true};
    }

    std::vector<QRect> frames(const std::vector<QWidget*>& children, int width) const override
    {
        if (children.empty())
            return {};
        const int count = int(children.size());
        const int rows = (count + m_perRow - 1) / m_perRow;
        const int height = heightOf(children.front(), widthOf(children.front()).ideal).ideal;
        std::vector<QRect> frames;
        for (int row = 0; row < rows; ++row) {
            const int inRow = count / rows + (row < count % rows ? 1 : 0);
            for (int index = 0; index < inRow; ++index)
                frames.push_back(cell(index, inRow, m_spacing, width, row * (height + m_spacing), height));
        }
        return frames;
    }

    const int m_spacing;
    const int m_perRow;
};

class GridLayout final : public FlowLayout {
public:
    GridLayout(int columns, int spacing)
        : FlowLayout(Qt::AlignTop)
        , m_columns(std::max(columns, 1))
        , m_spacing(spacing)
    {
    }

private:
    Extent measureWidth() const override
    {
        int widest = 0;
        for (const QWidget* child : presentChildren())
            widest = std::max(widest, widthOf(child).ideal);
        return {0, (widest + m_spacing) * m_columns - m_spacing, true};
    }

    std::vector<QRect> frames(const std::vector<QWidget*>& children, int width) const override
    {
        std::vector<QRect> frames;
        for (int y = 0; frames.size() < children.size();) {
            const size_t rowStart = frames.size();
            int height = 0;
            for (int column = 0; column < m_columns && frames.size() < children.size(); ++column) {
                const QRect frame = cell(column, m_columns, m_spacing, width, y, 0);
                height = std::max(height, heightOf(children[frames.size()], frame.width()).ideal);
                frames.push_back(frame);
            }
            for (size_t index = rowStart; index < frames.size(); ++index)
                frames[index].setHeight(height);
            y += height + m_spacing;
        }
        return frames;
    }

    const int m_columns;
    const int m_spacing;
};

class FirstThatFitsLayout final : public BoxLayout {
public:
    FirstThatFitsLayout()
        : BoxLayout(Qt::AlignLeft | Qt::AlignVCenter)
    {
    }

private:
    QWidget* choice(int width) const
    {
        const auto variants = allChildren();
        const auto fitting =
            std::ranges::find_if(variants, [=](const QWidget* variant) { return widthOf(variant).ideal <= width; });
        return fitting != variants.end() ? *fitting : variants.empty() ? nullptr : variants.back();
    }

    Extent measureWidth() const override
    {
        const auto variants = allChildren();
        if (variants.empty())
            return {};
        Extent extent = widthOf(variants.front());
        extent.least = std::min(extent.ideal, widthOf(variants.back()).least);
        return extent;
    }

    Extent measureHeight(int width) const override
    {
        const QWidget* variant = choice(width);
        return variant ? heightOf(variant, widthOf(variant).within(width)) : Extent{};
    }

    void place(const QRect& bounds) override
    {
        QWidget* chosen = choice(bounds.width());
        if (!chosen)
            return;
        const int width = widthOf(chosen).within(bounds.width());
        const int height = heightOf(chosen, width).within(bounds.height());
        chosen->setGeometry(bounds.x() + alignedOffset(contentAlignment(), Qt::Horizontal, bounds.width() - width),
            bounds.y() + alignedOffset(contentAlignment(), Qt::Vertical, bounds.height() - height), width, height);
        for (QWidget* variant : allChildren()) {
            if (variant != chosen)
                variant->hide();
        }
        chosen->show();
    }
};

class AspectLayout final : public BoxLayout {
public:
    AspectLayout()
        : BoxLayout(Qt::AlignCenter)
    {
    }

    void setRatio(double ratio)
    {
        m_ratio = ratio > 0 ? ratio : 1;
        invalidate();
    }

private:
    Extent measureWidth() const override { return {.grows = true}; }
    Extent measureHeight(int) const override { return {.grows = true}; }

    void place(const QRect& bounds) override
    {
        const double height = std::max(0.0, std::min<double>(bounds.height(), bounds.width() / m_ratio));
        const QSize size(int(std::lround(height * m_ratio)), int(std::lround(height)));
        const QPoint offset(alignedOffset(contentAlignment(), Qt::Horizontal, bounds.width() - size.width()),
            alignedOffset(contentAlignment(), Qt::Vertical, bounds.height() - size.height()));
        for (QWidget* child : presentChildren())
            child->setGeometry({bounds.topLeft() + offset, size});
    }

    double m_ratio = 1;
};

} // namespace

View WrapStack(int spacing, int lineSpacing, const Views& children)
{
    return filled(new Box, new WrapLayout(spacing, lineSpacing), children);
}

View TabGrid(int spacing, int perRow, const Views& children)
{
    return filled(new Box, new TabGridLayout(spacing, perRow), children);
}

View Grid(int columns, int spacing, const Views& children)
{
    return filled(new Box, new GridLayout(columns, spacing), children);
}

View FirstThatFits(const Views& variants)
{
    Views boxed;
    for (View variant : variants) {
        boxed.emplace_back(variant.widget());
        if (boxed.size() > 1)
            boxed.back().widget()->hide();
    }
    return filled(new Box, new FirstThatFitsLayout, boxed);
}

View AspectFit(Value<double> ratio, View content)
{
    auto* layout = new AspectLayout;
    QWidget* box = filled(new Box, layout, {content});
    follow(box, ratio, [layout](double value) { layout->setRatio(value); });
    return box;
}

} // namespace vellmore::ui
