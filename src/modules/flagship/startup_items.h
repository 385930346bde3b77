#pragma once
// Values of the current user's Run key as reg prints them.

#include <optional>
#include <string>
#include <string_view>

namespace hx::flagship {

inline constexpr std::string_view kRunKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct RegistryValue {
  std::string type;  // "REG_SZ", "REG_EXPAND_SZ", ...
  std::string data;
};

// The value `name` (any letter case) in the output of `reg query <key> /v <name>`: lines of the
// form "    <name>    <type>    <data>".
[[nodiscard]] std::optional<RegistryValue> find_registry_value(std::string_view reg_output,
                                                               std::string_view name);

}  // namespace hx::flagship
