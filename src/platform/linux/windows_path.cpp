#include "platform/windows_path.h"

#include <mutex>
#include <string>

namespace hx::platform {
namespace {

struct DriveC {
  std::mutex mutex;
  std::optional<std::filesystem::path> folder;
};

DriveC& drive_c() {
  static auto* drive = new DriveC();
  return *drive;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

std::filesystem::path drive_c_beside(const std::filesystem::path& state_file) {
  return state_file.parent_path() / "drive_c";
}

void set_drive_c_folder(std::filesystem::path folder) {
  std::lock_guard lock(drive_c().mutex);
  drive_c().folder = std::move(folder);
}

std::optional<std::filesystem::path> path_under_drive_c(const std::filesystem::path& drive_c,
                                                        std::string_view windows_path) {
  if (windows_path.size() < 3 || (windows_path[0] != 'C' && windows_path[0] != 'c') ||
      windows_path[1] != ':' || !is_separator(windows_path[2]))
    return std::nullopt;
  std::filesystem::path mapped = drive_c;
  std::string_view rest = windows_path.substr(3);
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    const std::string_view component = rest.substr(0, end);
    if (component == "..") return std::nullopt;
    if (!component.empty() && component != ".") mapped /= std::string(component);
    rest.remove_prefix(end == rest.size() ? end : end + 1);
  }
  return mapped;
}

std::optional<std::filesystem::path> windows_path_on_host(std::string_view windows_path) {
  std::optional<std::filesystem::path> folder;
  {
    std::lock_guard lock(drive_c().mutex);
    folder = drive_c().folder;
  }
  if (!folder) return std::nullopt;
  return path_under_drive_c(*folder, windows_path);
}

bool windows_path_exists(std::string_view windows_path) {
  auto mapped = windows_path_on_host(windows_path);
  if (!mapped) return false;
  std::error_code error;
  const auto type = std::filesystem::symlink_status(*mapped, error).type();
  return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

}  // namespace hx::platform
