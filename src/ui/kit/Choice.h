// The choices of a picker, and their reduction to a list of labels and an index. Main thread only.
#pragma once

#include "ui/kit/State.h"

#include <vector>

namespace vellmore::ui {

template <class T>
struct Choice {
    T value;
    QString title;
    /// In `Segmented`, a symbol replaces the title, which becomes the name.
    QString symbol = {};
};
template <class T>
using Choices = std::vector<Choice<T>>;

/// One choice per value: `choicesOf(allStyles, [](auto style) { return label(style); })`.
template <class List, class Title>
auto choicesOf(const List& values, Title title)
{
    Choices<std::remove_cvref_t<decltype(*std::begin(values))>> choices;
    for (const auto& value : values)
        choices.push_back({value, std::invoke(title, value)});
    return choices;
}

struct ChoiceLabel {
    QString title;
    QString symbol;
    bool operator==(const ChoiceLabel&) const = default;
};
using ChoiceLabels = std::vector<ChoiceLabel>;

template <class T>
Value<ChoiceLabels> labelsOf(const Value<Choices<T>>& choices)
{
    return [choices] {
        ChoiceLabels labels;
        for (const Choice<T>& choice : choices())
            labels.push_back({choice.title, choice.symbol});
        return labels;
    };
}

/// Reads -1 while the selection is none of the choices.
template <class T>
Binding<int> indexOfChoice(const Binding<T>& selection, const Value<Choices<T>>& choices)
{
    return {[=] {
                const T current = selection();
                const Choices<T> all = choices();
                for (size_t index = 0; index < all.size(); ++index) {
                    if (all[index].value == current)
                        return int(index);
                }
                return -1;
            },
        [=](int index) {
            if (const Choices<T> all = choices(); size_t(index) < all.size())
                selection.set(all[size_t(index)].value);
        }};
}

} // namespace vellmore::ui
