// Reading JSON that cannot be trusted, without exceptions and without coercion between types. Any thread.
//
// A tolerant reader writes `asString(member(json, "name")).value_or("")`; a strict one gives up on the empty optional.
#pragma once

#include "base/JsonFwd.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>
#include <optional>

template <>
struct nlohmann::adl_serializer<QString> {
    static void to_json(json& out, const QString& text) { out = text.toStdString(); }
    static void from_json(const json& in, QString& text) { text = QString::fromStdString(in.get_ref<const std::string&>()); }
};

namespace vellmore {

// Nothing for malformed or absurdly nested text.
std::optional<Json> parseJson(const QByteArray& text);

enum class JsonLayout { compact, pretty };
QByteArray dumpJson(const Json& json, JsonLayout layout = JsonLayout::compact);

// A null value when `json` is not an object or array, or lacks the member, so that lookups can be chained.
const Json& member(const Json& json, std::string_view key);
const Json& element(const Json& json, std::size_t index);
// The array itself, or an empty one when `json` is anything else.
const Json::array_t& elements(const Json& json);

std::optional<QString> asString(const Json& json);
std::optional<bool> asBool(const Json& json);
std::optional<double> asDouble(const Json& json);
// Whole numbers in range only; 30.0 is one, 30.5 is not.
std::optional<qint64> asInt64(const Json& json);
std::optional<int> asInt(const Json& json);

} // namespace vellmore
