// The name of the JSON type, for headers. Code that looks inside a value includes base/Json.h.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace vellmore {
using Json = nlohmann::json;
}
