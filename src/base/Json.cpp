#include "base/Json.h"

#include <cmath>
#include <utility>

namespace vellmore {
namespace {

const Json nothing;

// Copying, comparing and writing a value recurse once per level, so depth must be refused before parsing.
bool isTooDeep(const QByteArray& text)
{
    constexpr int deepest = 128;
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size() && depth <= deepest; ++i) {
        const char c = text[i];
        if (c == '"')
            inString = !inString;
        else if (inString)
            i += c == '\\';
        else
            depth += (c == '[' || c == '{') - (c == ']' || c == '}');
    }
    return depth > deepest;
}

} // namespace

std::optional<Json> parseJson(const QByteArray& text)
{
    if (isTooDeep(text))
        return std::nullopt;
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return std::optional<Json>(std::in_place, std::move(json));
}

QByteArray dumpJson(const Json& json, JsonLayout layout)
{
    return QByteArray::fromStdString(
        json.dump(layout == JsonLayout::pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace));
}

const Json& member(const Json& json, std::string_view key)
{
    const auto found = json.find(key);
    return found == json.end() ? nothing : *found;
}

const Json& element(const Json& json, std::size_t index)
{
    return json.is_array() && index < json.size() ? json[index] : nothing;
}

const Json::array_t& elements(const Json& json)
{
    static const Json::array_t none;
    return json.is_array() ? json.get_ref<const Json::array_t&>() : none;
}

std::optional<QString> asString(const Json& json)
{
    return json.is_string() ? std::optional(json.get<QString>()) : std::nullopt;
}

std::optional<bool> asBool(const Json& json)
{
    return json.is_boolean() ? std::optional(json.get<bool>()) : std::nullopt;
}

std::optional<double> asDouble(const Json& json)
{
    return json.is_number() ? std::optional(json.get<double>()) : std::nullopt;
}

std::optional<qint64> asInt64(const Json& json)
{
    if (json.is_number_unsigned())
        return std::in_range<qint64>(json.get<quint64>()) ? std::optional(json.get<qint64>()) : std::nullopt;
    if (json.is_number_integer())
        return json.get<qint64>();
    const auto real = asDouble(json);
    if (real && *real == std::trunc(*real) && std::abs(*real) < 0x1p63)
        return static_cast<qint64>(*real);
    return std::nullopt;
}

std::optional<int> asInt(const Json& json)
{
    const auto whole = asInt64(json);
    return whole && std::in_range<int>(*whole) ? std::optional(static_cast<int>(*whole)) : std::nullopt;
}

} // namespace vellmore
