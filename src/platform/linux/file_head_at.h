#pragma once
// read_file_head for the entry `name` of the open folder `at` (or AT_FDCWD), links followed.
// Internal to the platform library.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace hx::platform::linux_files {

[[nodiscard]] std::optional<std::string> read_file_head_at(int at, const char* name,
                                                           std::size_t count,
                                                           std::uint64_t max_size);

}  // namespace hx::platform::linux_files
