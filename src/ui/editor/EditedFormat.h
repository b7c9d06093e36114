// Bindings into the edited scene on the previewed canvas. They write through the engine, which knows whether a drag is running.
// Main thread only.
#pragma once

#include "engine/StudioEngine.h"
#include "scenes/FormatEdits.h"
#include "ui/kit/State.h"

namespace vellmore::ui {

template <class Field>
Binding<Field> edited(StudioEngine& engine, Field SceneFormat::*member)
{
    return {[&engine, member] { return engine.editedFormat().*member; },
        [&engine, member](const Field& value) { engine.editFormat([&](SceneFormat& content) { content.*member = value; }); }};
}

/// One item of a list. Once it has gone, it reads as a blank one and writing does nothing.
template <class Item>
Binding<Item> editedItem(StudioEngine& engine, std::vector<Item> SceneFormat::*list, Uuid id)
{
    return {[=, &engine] {
                const std::vector<Item>& items = engine.editedFormat().*list;
                const auto found = std::ranges::find(items, id, &Item::id);
                return found != items.end() ? *found : Item{.id = id};
            },
        [=, &engine](
            const Item& item) { engine.editFormat([&](SceneFormat& content) { FormatEdits::replace(content.*list, item); }); }};
}

} // namespace vellmore::ui
