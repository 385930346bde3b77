#pragma once
// What the running process knows about itself: where its executable lies and its environment.

#include <filesystem>
#include <optional>
#include <string>

namespace hx::platform {

// The full path of the running program's executable, when the system can tell.
[[nodiscard]] std::optional<std::filesystem::path> executable_path();

// The value of an environment variable as the system holds it (bytes on Linux, not necessarily
// UTF-8), when it is set.
[[nodiscard]] std::optional<std::string> environment_value(const char* name);

}  // namespace hx::platform
