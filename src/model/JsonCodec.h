// The machinery behind SettingsJson.cpp, and private to it: how each kind of value is read and
// written, and how one table of fields drives both for a record. No JSON type is ever coerced into
// another, and null counts as missing. Pure: any thread.
#pragma once

#include "base/Json.h"
#include "base/Uuid.h"
#include "model/Enums.h"

#include <QStringList>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace vellmore::codec {

// What one reading found on its way.
struct Findings {
    bool lossy = false; // A stored value was unreadable, and a fallback took its place.
};

// What a repair found on its way: the path down to the value being looked at, and each value that it replaced.
struct Repairs {
    struct Step {
        const char* key = nullptr; // of a record's field
        const QString* name = nullptr; // of a map's entry
        qsizetype index = 0; // of a list's element, otherwise
    };
    std::vector<Step> path;
    QStringList replaced; // as "scenes[2].horizontal.overlays[0].aspect"

    void note()
    {
        QString where;
        for (const Step& step : path) {
            if (step.key)
                where += (where.isEmpty() ? "" : ".") + QString(step.key);
            else
                where += '[' + (step.name ? *step.name : QString::number(step.index)) + ']';
        }
        replaced << where;
    }
};

// Each specialisation has `optional<T> read(const Json&, Findings&)` and `Json write(const T&)`.
template <typename T>
struct Codec;

// The member of an object, unless it is missing or null.
inline const Json* presentMember(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

template <typename T>
std::optional<T> readMember(const Json& object, const char* key)
{
    Findings ignored;
    const Json* member = presentMember(object, key);
    return member ? Codec<T>::read(*member, ignored) : std::nullopt;
}

template <typename T>
Json write(const T& value)
{
    return Codec<T>::write(value);
}

template <>
struct Codec<bool> {
    static std::optional<bool> read(const Json& json, Findings&) { return asBool(json); }
    static Json write(bool value) { return value; }
};

// A number must fit its field, and be whole where the field is.
template <typename T>
requires std::is_arithmetic_v<T>
struct Codec<T> {
    static std::optional<T> read(const Json& json, Findings&)
    {
        if (!json.is_number())
            return std::nullopt;
        const double number = json.get<double>();
        const bool fits = number >= std::numeric_limits<T>::lowest() && number <= std::numeric_limits<T>::max();
        if (!fits || (std::is_integral_v<T> && number != std::trunc(number)))
            return std::nullopt;
        return static_cast<T>(number);
    }
    static Json write(T value) { return value; }
};

template <>
struct Codec<QString> {
    static std::optional<QString> read(const Json& json, Findings&) { return asString(json); }
    static Json write(const QString& value) { return value.toStdString(); }
};

template <>
struct Codec<Uuid> {
    static std::optional<Uuid> read(const Json& json, Findings& findings)
    {
        const auto text = Codec<QString>::read(json, findings);
        return text ? Uuid::parse(*text) : std::nullopt;
    }
    static Json write(const Uuid& value) { return codec::write(value.toString()); }
};

template <>
struct Codec<QByteArray> {
    static std::optional<QByteArray> read(const Json& json, Findings& findings)
    {
        const auto text = Codec<QString>::read(json, findings);
        if (!text)
            return std::nullopt;
        const auto bytes = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return bytes ? std::optional(*bytes) : std::nullopt;
    }
    static Json write(const QByteArray& value) { return value.toBase64().toStdString(); }
};

template <NamedEnum E>
struct Codec<E> {
    static std::optional<E> read(const Json& json, Findings& findings)
    {
        const auto text = Codec<QString>::read(json, findings);
        return text ? fromRawValue<E>(*text) : std::nullopt;
    }
    static Json write(E value) { return codec::write(rawValue(value)); }
};

// An absent value is written as null, which a record leaves out.
template <typename T>
struct Codec<std::optional<T>> {
    static std::optional<T> read(const Json& json, Findings& findings) { return Codec<T>::read(json, findings); }
    static Json write(const std::optional<T>& value) { return value ? codec::write(*value) : Json(); }
};

// Read whole or not at all.
template <typename List>
struct ListCodec {
    static std::optional<List> read(const Json& json, Findings& findings)
    {
        if (!json.is_array())
            return std::nullopt;
        List list;
        for (const Json& element : json) {
            auto value = Codec<typename List::value_type>::read(element, findings);
            if (!value)
                return std::nullopt;
            list.push_back(std::move(*value));
        }
        return list;
    }
    static Json write(const List& list)
    {
        Json json = Json::array();
        for (const auto& element : list)
            json.push_back(codec::write(element));
        return json;
    }
};

template <typename T>
struct Codec<std::vector<T>> : ListCodec<std::vector<T>> {
};

template <>
struct Codec<QStringList> : ListCodec<QStringList> {
};

template <typename T>
struct Codec<std::map<QString, T>> {
    static std::optional<std::map<QString, T>> read(const Json& json, Findings& findings)
    {
        if (!json.is_object())
            return std::nullopt;
        std::map<QString, T> map;
        for (auto member = json.begin(); member != json.end(); ++member) {
            const auto value = Codec<T>::read(member.value(), findings);
            if (!value)
                return std::nullopt;
            map.emplace(QString::fromStdString(member.key()), *value);
        }
        return map;
    }
    static Json write(const std::map<QString, T>& map)
    {
        Json json = Json::object();
        for (const auto& [key, value] : map)
            json[key.toStdString()] = codec::write(value);
        return json;
    }
};

// Puts `fallback()` in place of each number that is not finite, which no JSON text can hold.
template <typename T, typename Fallback>
void repair(T& value, const Fallback& fallback, Repairs& repairs);

template <typename T>
concept RecordType = requires
{
    Codec<T>::fields;
};

// Texts and bytes hold no numbers.
template <typename T>
concept ListType = requires(T list)
{
    list.push_back(*list.begin());
}
&&!std::is_same_v<T, QString> && !std::is_same_v<T, QByteArray> && !std::is_same_v<T, QStringList>;

template <typename T, typename Fallback>
void repair(T& value, const Fallback& fallback, Repairs& repairs)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isfinite(value))
            return;
        const T replacement = fallback();
        value = std::isfinite(replacement) ? replacement : T();
        repairs.note();
    } else if constexpr (requires { value.has_value(); }) {
        using Value = typename T::value_type;
        if constexpr (std::is_floating_point_v<Value>) {
            if (!value || std::isfinite(*value))
                return;
            value = fallback();
            if (value && !std::isfinite(*value))
                value.reset();
            repairs.note();
        } else if (value) {
            repair(
                *value, [] { return Value(); }, repairs);
        }
    } else if constexpr (requires { typename T::mapped_type; }) {
        for (auto& [key, element] : value) {
            repairs.path.push_back({.name = &key});
            repair(
                element, [] { return typename T::mapped_type(); }, repairs);
            repairs.path.pop_back();
        }
    } else if constexpr (ListType<T>) {
        qsizetype index = 0;
        for (auto& element : value) {
            repairs.path.push_back({.index = index++});
            repair(
                element, [] { return typename T::value_type(); }, repairs);
            repairs.path.pop_back();
        }
    } else if constexpr (RecordType<T>) {
        for (const auto& field : Codec<T>::fields) {
            repairs.path.push_back({.key = field.key});
            field.repair(value, repairs);
            repairs.path.pop_back();
        }
    }
}

enum class Rule {
    tolerant, // Missing or unreadable, the field keeps its fallback.
    strict, // May be missing; unreadable, it fails the record.
    required, // Missing or unreadable, it fails the record.
};

template <typename Record>
struct Field {
    const char* key;
    Rule rule;
    bool (*read)(const Json&, Record&, Findings&);
    Json (*write)(const Record&);
    // What a number that is not finite becomes is the field's value in a fresh record.
    void (*repair)(Record&, Repairs&);
};

template <typename Record, auto member>
constexpr Field<Record> field(const char* key, Rule rule)
{
    using Value = std::remove_cvref_t<decltype(std::declval<Record>().*member)>;
    return {key, rule,
        [](const Json& json, Record& record, Findings& findings) {
            auto value = Codec<Value>::read(json, findings);
            if (value)
                record.*member = std::move(*value);
            return value.has_value();
        },
        [](const Record& record) { return codec::write(record.*member); },
        [](Record& record, Repairs& repairs) {
            codec::repair(
                record.*member, [] { return Record().*member; }, repairs);
        }};
}

// The base of a record's codec, which adds the table `fields`. It may also hide `fallback`, where
// what a missing key means is not the record's default, and `addKeys`.
template <typename T>
struct RecordCodec {
    using Record = T;

    static Record fallback(const Json&) { return {}; }
    static void addKeys(const Record&, Json&) {}

    static std::optional<Record> read(const Json& json, Findings& findings)
    {
        if (!json.is_object())
            return std::nullopt;
        Record record = Codec<Record>::fallback(json);
        for (const Field<Record>& field : Codec<Record>::fields) {
            const Json* member = presentMember(json, field.key);
            if (!member && field.rule == Rule::required)
                return std::nullopt;
            if (member && !field.read(*member, record, findings)) {
                if (field.rule != Rule::tolerant)
                    return std::nullopt;
                findings.lossy = true;
            }
        }
        return record;
    }

    static Json write(const Record& record)
    {
        Json json = Json::object();
        for (const Field<Record>& field : Codec<Record>::fields) {
            if (Json value = field.write(record); !value.is_null())
                json[field.key] = std::move(value);
        }
        Codec<Record>::addKeys(record, json);
        return json;
    }
};

} // namespace vellmore::codec
