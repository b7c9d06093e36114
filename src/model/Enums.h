// What every enumeration of the model shares: its list of cases and its stored text.
// An enumeration joins in by declaring `caseNames` beside it; its cases count up from zero.
// Pure: any thread.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vellmore {

template <typename E>
concept NamedEnum = requires(E value)
{
    caseNames(value);
};

// Every case, in declaration order.
template <NamedEnum E>
constexpr auto allCases()
{
    std::array<E, caseNames(E{}).size()> cases{};
    for (std::size_t index = 0; index < cases.size(); ++index)
        cases[index] = static_cast<E>(index);
    return cases;
}

// The entry of a case in a table that has one per case, in their order.
template <NamedEnum E, typename T, std::size_t count>
constexpr const T& entryOf(E value, const std::array<T, count>& table)
{
    static_assert(count == caseNames(E{}).size());
    return table[static_cast<std::size_t>(value)];
}

// The text under which a case is stored.
template <NamedEnum E>
QString rawValue(E value)
{
    return QString::fromLatin1(entryOf(value, caseNames(value)));
}

// The case stored as exactly this text, if any.
template <NamedEnum E>
std::optional<E> fromRawValue(const QString& text)
{
    for (const E value : allCases<E>()) {
        if (text == QLatin1String(entryOf(value, caseNames(value))))
            return value;
    }
    return std::nullopt;
}

} // namespace vellmore
