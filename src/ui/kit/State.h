// How views read and write state. Main thread only.
//
// A view reads through lambdas. Whatever published state a lambda reads is tracked, and the lambda runs again
// after that state has changed: once per turn of the event loop, never inside the write. A click handler may
// therefore change state that removes its own button.
#pragma once

#include "base/Text.h"

#include <QProperty>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QObject;

namespace vellmore::ui {

using Action = std::function<void()>;

/// Runs `read` now and after each change of what it read, until `owner` dies. `then` follows each run and is
/// not tracked: it is the place to build widgets or to write state.
void observe(QObject* owner, Action read, Action then = {});

/// Brings every view up to date at once, rather than at the next turn of the event loop.
void flushUpdates();

/// Something a view shows: a constant, a lambda, or a published member. A string literal goes through `L`;
/// a `QString` is shown as it is.
template <class T>
class Value {
public:
    Value()
        : Value(T{})
    {
    }

    template <class U>
    requires(!std::invocable<U&> && std::convertible_to<U, T>) Value(U&& constant)
        : m_read(always(lift(std::forward<U>(constant))))
        , m_isConstant(true)
    {
    }

    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, Value> && std::convertible_to<std::invoke_result_t<F&>, T>) Value(F&& read)
    {
        if constexpr (!std::is_copy_constructible_v<std::remove_cvref_t<F>>)
            m_read = [&read] { return lift(read()); };
        else if constexpr (std::is_same_v<std::invoke_result_t<F&>, T>)
            m_read = std::forward<F>(read);
        else
            m_read = [read] { return lift(read()); };
    }

    T operator()() const { return m_read(); }
    bool isConstant() const { return m_isConstant; }

private:
    static std::function<T()> always(T constant)
    {
        return [constant] { return constant; };
    }

    template <class U>
    static T lift(U&& value)
    {
        if constexpr (std::is_same_v<T, QString> && std::is_convertible_v<U, const char*>)
            return L(static_cast<const char*>(value));
        else
            return static_cast<T>(std::forward<U>(value));
    }

    std::function<T()> m_read;
    bool m_isConstant = false;
};

template <class T>
class Binding;

template <class Property, class T>
constexpr bool isBinding = std::is_base_of_v<Binding<T>, std::remove_cv_t<Property>>;

template <class Property, class T>
concept ReadAndWritten = std::invocable<Property&> && std::is_assignable_v<Property&, const T&>;

/// State that a binding reads by calling it and writes by assigning to it, and that cannot be copied. A binding is ruled
/// out first: asking whether one is copyable would bring back its own constructors, and so this very question.
template <class Property, class T>
concept PublishedMember = !isBinding<Property, T> && !std::is_copy_constructible_v<Property> && ReadAndWritten<Property, T>;

/// Something a control shows and changes. Copies refer to the same state.
template <class T>
class Binding {
public:
    Binding(std::function<T()> read, std::function<void(const T&)> write)
        : m_read(std::move(read))
        , m_write(std::move(write))
    {
    }

    /// Over a published member, which must outlive the view.
    template <PublishedMember<T> Property>
    Binding(Property& property)
        : Binding([&property] { return T(property()); }, [&property](const T& value) { property = value; })
    {
    }

    T operator()() const { return m_read(); }
    void set(const T& value) const { m_write(value); }
    void toggle() const requires std::same_as<T, bool> { set(!m_read()); }

    /// One field of a bound record.
    template <class Field, std::same_as<T> Record>
    Binding<Field> field(Field Record::*member) const
    {
        return {[*this, member] { return m_read().*member; },
            [*this, member](const Field& value) {
                T record = m_read();
                record.*member = value;
                m_write(record);
            }};
    }

private:
    std::function<T()> m_read;
    std::function<void(const T&)> m_write;
};

/// A view's own presentation state. Capture it by value: it lives as long as one copy does.
template <class T>
class State : public Binding<T> {
public:
    explicit State(T initial = {})
        : State(std::make_shared<QProperty<T>>(std::move(initial)), nullptr)
    {
    }

private:
    State(std::shared_ptr<QProperty<T>> cell, std::nullptr_t)
        : Binding<T>([cell] { return T(cell->value()); }, [cell](const T& value) { cell->setValue(value); })
    {
    }
};

/// A two-way binding to one field of the settings: `setting(engine, &AppSettings::signClips)`.
template <class Engine, class Field, class Settings>
Binding<Field> setting(Engine& engine, Field Settings::*member)
{
    return {[&engine, member] { return engine.settings().*member; },
        [&engine, member](const Field& value) { engine.updateSettings([&](Settings& settings) { settings.*member = value; }); }};
}

/// True while an optional published member holds a value; writing false empties it.
template <class Property>
Binding<bool> presence(Property& property)
{
    return {[&property] { return property().has_value(); },
        [&property](bool present) {
            if (!present)
                property = std::remove_cvref_t<decltype(property())>{};
        }};
}

/// Hands `value` to `apply` now, and again each time it is really different.
template <class T>
void follow(QObject* owner, const Value<T>& value, std::type_identity_t<std::function<void(const T&)>> apply)
{
    if (value.isConstant())
        return apply(value());
    struct Memory {
        std::optional<T> latest;
        std::optional<T> applied;
    };
    auto memory = std::make_shared<Memory>();
    observe(
        owner, [memory, value] { memory->latest.emplace(value()); },
        [memory, apply] {
            if (memory->applied && *memory->applied == *memory->latest)
                return;
            memory->applied.emplace(*memory->latest);
            apply(*memory->applied);
        });
}

/// A whole number in the nearest direction, halves away from zero, of a fraction shown as a percentage.
int percent(double fraction);

/// A slider's view of a 0…1 fraction as 0…100; what it stores is always a whole percentage.
Binding<double> asPercent(const Binding<double>& fraction);

extern template class Value<bool>;
extern template class Value<double>;
extern template class Value<QString>;

} // namespace vellmore::ui
