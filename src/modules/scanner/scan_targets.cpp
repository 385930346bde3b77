/*
 * Turns a scan type or a caller's list of paths into the folders to walk. For a list there are two
 * separate steps: check_custom_targets opens each path and refuses the whole list at the first
 * failure, whereas custom_scan_targets only drops paths that no longer exist.
 */
#include "modules/scanner/scan_targets.h"

#include <string>
#include <system_error>

#include "platform/folder_listing.h"
#include "platform/known_folders.h"
#include "platform/system_folders.h"

namespace hx::scanner {
namespace {

using platform::known_folder;
using platform::KnownFolder;

// Uses the overload that reports through an error code, so a path whose state cannot be read
// counts as absent instead of throwing.
bool present(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

std::vector<std::filesystem::path> quick_targets() {
  std::vector<std::filesystem::path> targets;
  const std::filesystem::path profile = known_folder(KnownFolder::UserProfile);
  for (const char* name : {"Downloads", "Desktop", "Documents"}) {
    if (present(profile / name)) targets.push_back(profile / name);
  }
  if (auto temp = known_folder(KnownFolder::Temp); present(temp)) targets.push_back(temp);
  return targets;
}

}  // namespace

std::vector<std::filesystem::path> scan_targets(std::string_view scan_type) {
  if (scan_type == "full") return platform::whole_machine_roots();
  if (scan_type == "quick") return quick_targets();
  // An unknown type is no error: it yields this one target, without the existence test the quick
  // folders get.
  return {known_folder(KnownFolder::UserProfile)};
}

std::expected<void, std::string> check_custom_targets(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (auto opened = platform::OpenFolder::open(path); !opened)
      return std::unexpected("Cannot scan " + path + ": " + opened.error());
  }
  return {};
}

std::vector<std::filesystem::path> custom_scan_targets(const std::vector<std::string>& paths) {
  std::vector<std::filesystem::path> targets;
  for (const std::string& path : paths) {
    if (present(path)) targets.push_back(path);
  }
  return targets;
}

}  // namespace hx::scanner
