#pragma once
// Reading one named argument of a command from its JSON arguments object.

#include <expected>
#include <string>
#include <string_view>

#include "ipc/decode.h"

namespace hx::ipc {

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
// "command {command} missing required key {key}"
std::string missing_required_key(std::string_view command, std::string_view key);
// "command {command} has an argument with no name with a non-optional value"
std::string nameless_argument(std::string_view command);

// Looks `key` up (exact, case-sensitive) in `args` and decodes it as T. An optional T takes
// absence and null as no value. The failure text is the whole reply text, key and command
// included. Arguments that are not an object have no members.
template <class T>
[[nodiscard]] std::expected<T, std::string> read_arg(std::string_view command, std::string_view key,
                                                     const Json& args) {
  constexpr bool optional = IsOptional<T>::value;
  auto fail = [&](std::string_view reason) {
    return std::unexpected(invalid_args(key, command, reason));
  };
  if (key.empty() && !optional) return fail(nameless_argument(command));
  const Json* member = nullptr;
  if (args.is_object()) {
    for (const auto& [name, value] : args.get_ref<const Json::object_t&>()) {
      if (name != key) continue;
      if (member) return fail(duplicate_field(key));
      member = &value;
    }
  }
  if (!member) {
    if constexpr (optional) return T{};
    return fail(missing_required_key(command, key));
  }
  auto decoded = Decoder<T>::decode(*member);
  if (!decoded) return fail(decoded.error());
  return std::move(*decoded);
}

}  // namespace hx::ipc
