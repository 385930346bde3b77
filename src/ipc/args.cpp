/*
 * Builds the failure texts for command arguments.
 */
#include "ipc/args.h"

#include <fmt/format.h>

namespace hx::ipc {

// `read_arg` nests the texts below as `reason`, so the command is named twice: "invalid args `id`
// for command `open`: command open missing required key id".
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_required_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string nameless_argument(std::string_view command) {
  return fmt::format("command {} has an argument with no name with a non-optional value", command);
}

}  // namespace hx::ipc
