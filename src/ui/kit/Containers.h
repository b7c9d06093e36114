// Views that arrange other views, and views whose content follows the state. Main thread only.
#pragma once

#include "ui/kit/View.h"

#include <QHash>
#include <QStringList>

namespace vellmore::ui {

/// Left to right, centred vertically.
View Row(int spacing, const Views& children);
/// Top to bottom, aligned to the left.
View Column(int spacing, const Views& children);
/// Back to front, centred unless a child has an `anchor`.
View Layers(const Views& children);
/// Left to right, then on further lines like words. `.align(Qt::AlignTop)` aligns the tops within a line.
View WrapStack(int spacing, int lineSpacing, const Views& children);
/// Rows of balanced length, each stretched over the whole width.
View TabGrid(int spacing, int perRow, const Views& children);
/// Columns of equal width, filled row by row.
View Grid(int columns, int spacing, const Views& children);
/// Shows the first variant whose ideal width fits, or else the last one.
View FirstThatFits(const Views& variants);
/// As large as possible at this width-to-height ratio, centred in the room it gets.
View AspectFit(Value<double> ratio, View content);
/// Scrolls vertically. Its widget is a `QScrollArea`.
View Scroll(View content);
View HorizontalScroll(View content);
/// Glides a `Scroll` to its end.
void scrollToEnd(QWidget* scroll);

/// Takes the room that nothing else in its row or column wants.
View Spacer(int minimum = 0);
/// A hairline across a column, or down a row.
View Divider(Color color = Theme::line);
/// A column on the panel colour with rounded corners.
View Panel(int spacing, const Views& children);

// The views below have no box of their own: what they hold is laid out by the container around them.

View Group(const Views& children);
/// Builds its content when the condition becomes true and destroys it when it becomes false.
View When(Value<bool> condition, Builder build, Builder otherwise = {});
/// One view per key, in order. A view lives, and keeps its state, as long as its key is listed.
View ForEachKey(Value<QStringList> keys, std::function<View(const QString&)> build);

/// Builds its content anew each time what `read` returns is different.
template <class Read, class Build>
View Rebuild(Read read, Build build)
{
    using T = std::remove_cvref_t<std::invoke_result_t<Read&>>;
    struct Memory {
        std::optional<T> value;
        int version = 0;
    };
    auto memory = std::make_shared<Memory>();
    return ForEachKey(
        [memory, read] {
            if (T value = read(); !memory->value || !(*memory->value == value)) {
                memory->value.emplace(std::move(value));
                ++memory->version;
            }
            return QStringList{QString::number(memory->version)};
        },
        [memory, build](const QString&) -> View { return build(*memory->value); });
}

/// Makes repeated keys distinct by numbering the later ones.
QStringList distinctKeys(QStringList keys);
/// `ForEachKey`, with an untracked step between reading the keys and building the views.
View keyedGroup(Value<QStringList> keys, Action prepare, std::function<View(const QString&)> build);

/// One view per item of the list that `read` returns. `key` gives an item's identity as a text; `build` gets a
/// `Value<Item>` that follows the item with that identity.
template <class Read, class Key, class Build>
View ForEach(Read read, Key key, Build build)
{
    using Item = typename std::remove_cvref_t<std::invoke_result_t<Read&>>::value_type;
    struct Memory {
        std::vector<Item> items;
        QStringList keys;
        QHash<QString, std::shared_ptr<QProperty<Item>>> cells;
    };
    auto memory = std::make_shared<Memory>();
    return keyedGroup(
        [memory, read, key] {
            const auto& items = read();
            memory->items.assign(items.begin(), items.end());
            QStringList keys;
            for (const Item& item : memory->items)
                keys.append(key(item));
            return memory->keys = distinctKeys(std::move(keys));
        },
        [memory] {
            const auto known = std::exchange(memory->cells, {});
            for (qsizetype index = 0; index < memory->keys.size(); ++index) {
                Item& item = memory->items[size_t(index)];
                auto cell = known.value(memory->keys[index]);
                if (cell)
                    cell->setValue(std::move(item));
                else
                    cell = std::make_shared<QProperty<Item>>(std::move(item));
                memory->cells.insert(memory->keys[index], cell);
            }
        },
        [memory, build](const QString& id) -> View {
            return build(Value<Item>([cell = memory->cells.value(id)] { return Item(cell->value()); }));
        });
}

/// One view per item of a list that never changes.
template <class List, class Build>
View Each(const List& items, Build build)
{
    Views views;
    for (const auto& item : items)
        views.push_back(build(item));
    return Group(views);
}

} // namespace vellmore::ui
