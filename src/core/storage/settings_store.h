#pragma once
// The key/value settings of the local database. Without a database a read finds nothing and a
// write succeeds storing nothing.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace hx::core {

// The stored value, or nothing when the key was never written.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> get_setting(
    std::string_view key);

// Writes (or replaces) the value; the row's updated_at becomes the time of this write.
[[nodiscard]] std::expected<void, std::string> set_setting(std::string_view key,
                                                           std::string_view value);

}  // namespace hx::core
