#pragma once
// Reading a whole small file that someone else names, such as a configuration to import.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace hx::platform {

// The whole content of `file` (links followed) when it is a regular file of at most `max_size`
// bytes. Otherwise the system's reason with its number ("No such file or directory (os error
// 2)"), "not a regular file", "the file is larger than <max_size> bytes", or, for a path holding
// a NUL, "file name contained an unexpected NUL byte". Pipes and devices
// are never read, so they cannot block the caller.
[[nodiscard]] std::expected<std::string, std::string> read_small_file(
    const std::filesystem::path& file, std::uint64_t max_size);

}  // namespace hx::platform
