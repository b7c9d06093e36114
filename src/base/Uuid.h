// The identity of scenes and their elements, stored as 36 upper-case characters. Any thread.
#pragma once

#include <QString>

#include <compare>
#include <functional>
#include <optional>

namespace vellmore {

class Uuid {
public:
    Uuid() = default; // all zeros
    static Uuid create();
    // The hyphenated form only, in either case.
    static std::optional<Uuid> parse(const QString& text);

    QString toString() const;
    std::size_t hash() const { return m_high ^ m_low; }
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
    friend std::size_t qHash(const Uuid& id, std::size_t seed = 0) { return id.hash() ^ seed; }

private:
    quint64 m_high = 0;
    quint64 m_low = 0;
};

} // namespace vellmore

template <>
struct std::hash<vellmore::Uuid> {
    std::size_t operator()(const vellmore::Uuid& id) const { return id.hash(); }
};
