#pragma once
// The one JSON value type of the program, its strict reader and its writers.

#include <expected>
#include <string>
#include <string_view>

#include "platform/json_instances.h"

namespace hx::ipc {

// Objects keep their members in the order they were written or read.
using Json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects that the reader takes.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Reads a whole JSON text. Refuses trailing text, invalid UTF-8 and nesting deeper than
// kMaxJsonDepth ("nesting deeper than 512 levels"). A key given twice in one
// object is kept twice (the first is what lookups find) so that record readers can refuse it
// by name; see first_duplicate_key.
[[nodiscard]] std::expected<Json, std::string> parse_strict(std::string_view text);

// The first key that appears twice in this object, if any (not looking into members).
const std::string* first_duplicate_key(const Json& object);
// The first repeated key of any object anywhere inside `value`, if any.
const std::string* first_duplicate_key_deep(const Json& value);

// How a received value is described in failure texts: "null", "boolean `true`",
// "integer `5`", "floating point `5.0`", "string \"x\"", "sequence", "map".
std::string describe_received(const Json& value);

// A 32-bit float as a JSON number written in its shortest round-trip form (33.333336,
// not 33.33333587646484); a value that is not finite becomes null.
Json json_float(float value);
// A 64-bit float; a value that is not finite becomes null.
Json json_double(double value);

// No whitespace between tokens: the form of JSON values stored as settings.
std::string to_compact(const Json& value);
// Two-space indentation, one member per line: the form of files the program writes.
std::string to_pretty(const Json& value);

}  // namespace hx::ipc
