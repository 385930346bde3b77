#pragma once
// A JSON string written straight into a buffer, for writers of many records whose bytes must
// equal those of the value tree (ipc/json.h) without building one.

#include <string>
#include <string_view>

namespace hx::ipc {

// Appends `text` as the JSON string that to_compact and to_pretty write for it.
void append_json_string(std::string& out, std::string_view text);

}  // namespace hx::ipc
