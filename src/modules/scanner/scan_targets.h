#pragma once
// The folders each kind of scan walks.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hx::scanner {

// "full": the whole machine. "quick": the user profile's Downloads, Desktop and Documents, then
// the temporary folder, each that exists. Any other type: the user profile folder itself.
std::vector<std::filesystem::path> scan_targets(std::string_view scan_type);

// Nothing when every given path is a folder a scan can walk; otherwise "Cannot scan " with the
// first that is not, and why: missing, no folder, unreadable or one of the kernel's interfaces
// (proc, sysfs, ...). A scan of it would complete having looked at nothing.
[[nodiscard]] std::expected<void, std::string> check_custom_targets(
    const std::vector<std::string>& paths);

// The given paths that exist, in the given order.
std::vector<std::filesystem::path> custom_scan_targets(const std::vector<std::string>& paths);

}  // namespace hx::scanner
