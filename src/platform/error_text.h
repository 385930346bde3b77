#pragma once
// The system's text for an errno value, as the platform's refusals quote it. Internal to the
// platform library.

#include <string>
#include <system_error>

#include <fmt/format.h>

namespace hx::platform {

inline std::string system_reason(int error) {
  return std::error_code(error, std::system_category()).message();
}

// With the number, for texts a user may have to look up.
inline std::string os_error_text(int error) {
  return fmt::format("{} (os error {})", system_reason(error), error);
}

}  // namespace hx::platform
