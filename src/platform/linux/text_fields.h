#pragma once
// Small readers shared by the /proc and /sys parsers.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace hx::platform::linux_sources {

// The blanks that the readers split fields at and trim.
inline constexpr std::string_view kFieldBlanks = " \t\r\n";

// 0 when `text` is not a whole unsigned decimal number that fits.
std::uint64_t to_u64(std::string_view text);
// The entries of a folder; none when it cannot be listed.
std::vector<std::filesystem::path> list_folder(const std::filesystem::path& folder);

}  // namespace hx::platform::linux_sources
