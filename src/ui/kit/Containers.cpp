#include "ui/kit/Containers.h"

#include "ui/kit/detail/Surface.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVariantAnimation>

namespace vellmore::ui {

namespace {

class SpacerWidget final : public Leaf {
public:
    explicit SpacerWidget(int minimum)
        : m_minimum(minimum)
    {
        setProperty(priorityProperty, spacerPriority);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

private:
    Extent along(Qt::Orientation axis) const
    {
        return parentOrientation(this) == axis ? Extent{m_minimum, m_minimum, true} : Extent{};
    }
    Extent contentWidth() const override { return along(Qt::Horizontal); }
    Extent contentHeight(int) const override { return along(Qt::Vertical); }
    void paintContent(QPainter&, const QRectF&) override {}

    const int m_minimum;
};

class DividerWidget final : public Leaf {
public:
    explicit DividerWidget(Color color)
        : m_color(color)
    {
    }

private:
    bool isUpright() const { return parentOrientation(this) == Qt::Horizontal; }
    Extent contentWidth() const override { return {1, 1, !isUpright()}; }
    Extent contentHeight(int) const override { return isUpright() ? Extent{1, 16} : Extent{1, 1}; }

    void paintContent(QPainter& painter, const QRectF& inside) override
    {
        const double pixel = 1 / devicePixelRatioF();
        const QSizeF size = isUpright() ? QSizeF(pixel, inside.height()) : QSizeF(inside.width(), pixel);
        painter.fillRect(QRectF(inside.topLeft(), size), QColor(m_color));
    }

    const Color m_color;
};

/// Its scroll bar lies over the content, so showing it never changes the content's width.
class ScrollWidget final : public QScrollArea, public Measurable {
public:
    ScrollWidget(QWidget* content, Qt::Orientation axis)
        : m_axis(axis)
    {
        setFrameShape(NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        (axis == Qt::Vertical ? setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff)
                              : setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff));
        setWidget(content);
        content->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }

private:
    Extent contentWidth() const override
    {
        const Extent content = widthOf(widget());
        return {m_axis == Qt::Vertical ? content.least : 0, content.ideal, true};
    }

    Extent contentHeight(int width) const override
    {
        if (m_axis == Qt::Horizontal)
            return heightOf(widget(), widthOf(widget()).ideal);
        return {0, heightOf(widget(), width).ideal, true};
    }

    void fitContent()
    {
        const QSize room = viewport()->size();
        if (m_axis == Qt::Horizontal)
            return widget()->resize(std::max(widthOf(widget()).ideal, room.width()), room.height());
        const Extent height = heightOf(widget(), room.width());
        widget()->resize(room.width(), height.grows ? std::max(height.least, room.height()) : height.ideal);
    }

    bool event(QEvent* event) override
    {
        const bool handled = QScrollArea::event(event);
        if (widget()
            && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Show))
            fitContent();
        return handled;
    }

    const Qt::Orientation m_axis;
};

} // namespace

View Row(int spacing, const Views& children)
{
    return filled(new Box, rowLayout(spacing), children);
}

View Column(int spacing, const Views& children)
{
    return filled(new Box, columnLayout(spacing), children);
}

View Layers(const Views& children)
{
    return filled(new Box, layersLayout(false), children);
}

View Scroll(View content)
{
    return new ScrollWidget(Column(0, {content}).widget(), Qt::Vertical);
}

View HorizontalScroll(View content)
{
    return new ScrollWidget(Row(0, {content}).widget(), Qt::Horizontal);
}

void scrollToEnd(QWidget* scroll)
{
    constexpr int glideMilliseconds = 200;
    auto* area = qobject_cast<QScrollArea*>(scroll);
    if (!area)
        return;
    QScrollBar* bar = area->verticalScrollBar();
    auto* glide = new QVariantAnimation(bar);
    glide->setStartValue(0.0);
    glide->setEndValue(1.0);
    glide->setDuration(glideMilliseconds);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    // The end is read at each step: a row added just now has not been laid out yet.
    QObject::connect(glide, &QVariantAnimation::valueChanged, bar, [bar, start = bar->value()](const QVariant& progress) {
        bar->setValue(start + qRound((bar->maximum() - start) * progress.toDouble()));
    });
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

View Spacer(int minimum)
{
    return new SpacerWidget(minimum);
}

View Divider(Color color)
{
    return new DividerWidget(color);
}

View Panel(int spacing, const Views& children)
{
    return Column(spacing, children).padding(12).fill(Theme::panel, 12).fillWidth();
}

View Group(const Views& children)
{
    std::vector<QPointer<QWidget>> members;
    for (const View& child : children)
        members.emplace_back(child.content());
    auto* group = new GroupWidget;
    group->setMembers(std::move(members));
    return group;
}

View When(Value<bool> condition, Builder build, Builder otherwise)
{
    return Rebuild(std::move(condition), [=](bool holds) { return holds ? build() : otherwise ? otherwise() : View(); });
}

View ForEachKey(Value<QStringList> keys, std::function<View(const QString&)> build)
{
    return keyedGroup([keys] { return distinctKeys(keys()); }, {}, std::move(build));
}

QStringList distinctKeys(QStringList keys)
{
    QHash<QString, int> seen;
    for (QString& key : keys) {
        if (const int earlier = seen[key]++; earlier > 0)
            key += QChar(0) + QString::number(earlier);
    }
    return keys;
}

View keyedGroup(Value<QStringList> keys, Action prepare, std::function<View(const QString&)> build)
{
    struct Memory {
        QStringList keys;
        QStringList builtKeys;
        QHash<QString, QPointer<QWidget>> views;
    };
    auto memory = std::make_shared<Memory>();
    auto* group = new GroupWidget;
    observe(
        group, [memory, keys] { memory->keys = keys(); },
        [=] {
            if (prepare)
                prepare();
            if (std::exchange(memory->builtKeys, memory->keys) == memory->keys)
                return;
            const auto known = std::exchange(memory->views, {});
            std::vector<QPointer<QWidget>> members;
            for (const QString& key : std::as_const(memory->builtKeys)) {
                // `ForEach` finds its items by the whole key; `ForEachKey` hands out the caller's own.
                const QString id = prepare ? key : key.section(QChar(0), 0, 0);
                members.emplace_back(known.contains(key) ? known[key].data() : build(id).content());
                memory->views.insert(key, members.back());
            }
            group->setMembers(std::move(members));
        });
    return group;
}

} // namespace vellmore::ui
