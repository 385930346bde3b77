/*
 * Translates between Windows paths on drive C and host paths below a folder that stands for that
 * drive. The translation itself works on path text, with the folder passed in. windows_form_of and
 * windows_path_on_host supply the process-wide folder from set_drive_c_folder, and give nothing
 * while none is set. windows_path_exists goes on to ask the file system about the mapped path.
 */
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
  // Never destroyed, so a thread still running during exit can lock the mutex.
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
  // An empty path unsets the folder; stored as it is, it would map drive C onto the working
  // directory.
  if (folder.empty()) {
    drive_c().folder.reset();
  } else {
    drive_c().folder = std::move(folder);
  }
}

std::optional<char> windows_drive_letter(std::string_view windows_path) {
  // The separator is required because "C:x" is relative to the drive's current folder. "c:/x"
  // gives 'C'.
  if (windows_path.size() < 3 || windows_path[1] != ':' || !is_separator(windows_path[2]))
    return std::nullopt;
  const char letter = windows_path[0];
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') return letter;
  return std::nullopt;
}

std::optional<std::filesystem::path> path_under_drive_c(const std::filesystem::path& drive_c,
                                                        std::string_view windows_path) {
  // No drive letter also compares unequal to 'C', so relative and network paths end here too.
  if (windows_drive_letter(windows_path) != 'C') return std::nullopt;
  std::filesystem::path mapped = drive_c;
  std::string_view rest = windows_path.substr(3);
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    const std::string_view component = rest.substr(0, end);
    // Refused even where it would stay inside, as in "C:\a\..\b", so the result cannot climb out
    // of the folder. Empty and "." components are skipped: "C:\a\\.\b" maps to a/b.
    if (component == "..") return std::nullopt;
    if (!component.empty() && component != ".") mapped /= std::string(component);
    rest.remove_prefix(end == rest.size() ? end : end + 1);
  }
  return mapped;
}

std::optional<std::string> windows_form_under(const std::filesystem::path& drive_c,
                                              const std::filesystem::path& path) {
  std::error_code error;
  const auto whole = std::filesystem::absolute(path, error).lexically_normal();
  const auto drive = std::filesystem::absolute(drive_c, error).lexically_normal();
  if (error) return std::nullopt;
  const auto inside = whole.lexically_relative(drive);
  // A path outside the drive folder starts with ".." once made relative; the folder itself gives
  // "." and becomes "C:\".
  if (inside.empty() || *inside.begin() == "..") return std::nullopt;
  std::string form = "C:\\";
  for (const auto& component : inside) {
    if (component == "." || component.empty()) continue;
    // A Windows name holds no backslash; read as separators, one could climb out of its folder.
    if (component.native().find('\\') != std::string::npos) return std::nullopt;
    // The three characters of "C:\" already end in a separator, so one is added only from the
    // second component on.
    if (form.size() > 3) form += '\\';
    form += component.string();
  }
  return form;
}

namespace {

std::optional<std::filesystem::path> current_drive_c() {
  // The copy is taken under the lock, so callers work on it without holding the mutex.
  std::lock_guard lock(drive_c().mutex);
  return drive_c().folder;
}

}  // namespace

std::optional<std::string> windows_form_of(const std::filesystem::path& path) {
  const auto folder = current_drive_c();
  if (!folder) return std::nullopt;
  return windows_form_under(*folder, path);
}

std::optional<std::filesystem::path> windows_path_on_host(std::string_view windows_path) {
  const auto folder = current_drive_c();
  if (!folder) return std::nullopt;
  return path_under_drive_c(*folder, windows_path);
}

bool windows_path_exists(std::string_view windows_path) {
  auto mapped = windows_path_on_host(windows_path);
  if (!mapped) return false;
  std::error_code error;
  // The last link is not followed, so a dangling one counts as existing; a status that cannot be
  // read counts as absent.
  const auto type = std::filesystem::symlink_status(*mapped, error).type();
  return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

}  // namespace hx::platform
