// A piece of state that views follow: a binding that reads `x()` runs again when `x = value` really changes it.
// Main thread only.
#pragma once

#include <QProperty>

#include <concepts>

namespace vellmore {

template <typename T>
class Published {
public:
    Published() = default;
    template <std::convertible_to<T> Value = T>
    Published(Value&& initial)
        : m_property(T(std::forward<Value>(initial)))
    {
    }

    // The reference is good until the next write.
    const T& operator()() const
    {
        (void)m_property.value(); // tells the running binding what it depends on
        return m_property.stored();
    }

    template <std::convertible_to<T> Value = T>
    Published& operator=(Value&& value)
    {
        T converted = std::forward<Value>(value);
        m_property.setValue(std::move(converted));
        return *this;
    }

    // Changes a copy, then stores it.
    template <typename Edit>
    void update(Edit edit)
    {
        T value = (*this)();
        edit(value);
        *this = std::move(value);
    }

    // Calls `changed` at once after each real change, for as long as the result lives.
    template <typename Call>
    [[nodiscard]] QPropertyNotifier observe(Call changed) const
    {
        return const_cast<Property&>(m_property).addNotifier(std::move(changed));
    }

private:
    struct Property : QProperty<T> {
        using QProperty<T>::QProperty;
        const T& stored() const { return this->val; }
    };
    Property m_property;
};

} // namespace vellmore
