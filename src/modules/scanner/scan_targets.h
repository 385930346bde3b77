#pragma once
// The folders each kind of scan walks.

#include <filesystem>
#include <string_view>
#include <vector>

namespace hx::scanner {

// "full": the whole machine. "quick": the user profile's Downloads, Desktop and Documents, then
// the temporary folder, each that exists. Any other type: the user profile folder itself.
std::vector<std::filesystem::path> scan_targets(std::string_view scan_type);

// The given paths that exist, in the given order.
std::vector<std::filesystem::path> custom_scan_targets(const std::vector<std::string>& paths);

}  // namespace hx::scanner
