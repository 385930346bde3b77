/*
 * Looks up the running program's own path and its environment variables; a failed lookup gives
 * nothing, while a variable set to empty gives an empty string.
 */
#include "platform/process_context.h"

#include <cstdlib>
#include <system_error>

namespace hx::platform {

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace hx::platform
