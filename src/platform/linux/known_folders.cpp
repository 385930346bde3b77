/*
 * Finds the user's folders from environment variables, the Windows names before the XDG ones, then
 * from defaults below the home folder. The home folder itself comes from HOME or the password
 * database. The download folder can also be named in user-dirs.dirs, and it alone is checked for
 * existence, with the profile folder as its fallback. Nothing here creates a folder.
 */
#include "platform/known_folders.h"

#include "platform/small_file.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace hx::platform {
namespace {

// A variable set to an empty text counts as unset, so the next source is asked.
[[nodiscard]] std::optional<std::filesystem::path> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

// XDG asks that relative values be ignored, so a stray "XDG_CONFIG_HOME=foo" cannot scatter files
// into whatever directory the program happens to start in.
[[nodiscard]] std::optional<std::filesystem::path> xdg_variable(const char* name) {
  auto value = variable(name);
  if (value && !value->is_absolute()) return std::nullopt;
  return value;
}

// Services and some sandboxes start without HOME; the password database still knows it.
std::filesystem::path home() {
  if (auto value = variable("HOME")) return *value;
  // sysconf answers -1 when it knows no limit; the buffer then gets 16384 bytes.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, and only found tells the two apart. The
  // strings of entry lie in buffer, so the path is copied out before that goes away.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::filesystem::path("/");
}

// user-dirs.dirs is a line or two; a larger file is not one.
constexpr std::uint64_t kMaxUserDirsBytes = 64 * 1024;

// The environment wins over user-dirs.dirs. A folder that is named but does not exist gives way to
// the profile folder.
std::filesystem::path download_folder() {
  const std::filesystem::path profile = known_folder(KnownFolder::UserProfile);
  std::optional<std::filesystem::path> folder = xdg_variable("XDG_DOWNLOAD_DIR");
  if (!folder) {
    const std::filesystem::path config =
        xdg_variable("XDG_CONFIG_HOME").value_or(home() / ".config");
    if (auto text = read_small_file(config / "user-dirs.dirs", kMaxUserDirsBytes))
      folder = xdg_user_dir(*text, "XDG_DOWNLOAD_DIR", home());
  }
  std::error_code error;
  if (folder && std::filesystem::is_directory(*folder, error)) return *folder;
  return profile;
}

}  // namespace

// Reads lines such as XDG_DOWNLOAD_DIR="$HOME/Downloads", which with a home of /home/me gives
// /home/me/Downloads. The last usable line wins; lines of any other form are skipped.
std::optional<std::filesystem::path> xdg_user_dir(std::string_view user_dirs, std::string_view name,
                                                  const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  while (!user_dirs.empty()) {
    auto end = user_dirs.find('\n');
    std::string_view line = user_dirs.substr(0, end);
    user_dirs.remove_prefix(end == std::string_view::npos ? user_dirs.size() : end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    // The size test keeps a line that ends at its opening quote from passing that quote off as the
    // closing one too, which would make the length below wrap around.
    if (!line.starts_with(name) || line.substr(name.size()).rfind("=\"", 0) != 0 ||
        line.size() < name.size() + 3 || line.back() != '"')
      continue;
    std::string_view quoted = line.substr(name.size() + 2, line.size() - name.size() - 3);
    std::string value;
    bool escaped = false;
    for (char c : quoted) {
      if (!escaped && c == '\\') {
        escaped = true;
        continue;
      }
      value += c;
      escaped = false;
    }
    if (value.find('\0') != std::string::npos) continue;
    if (value == "$HOME") {
      found = home;
    } else if (value.starts_with("$HOME/")) {
      // The slash is cut off together with "$HOME", because joining a path that starts with one
      // would replace home. A relative value matches no branch and leaves found unchanged.
      found = home / value.substr(6);
    } else if (value.starts_with('/')) {
      found = std::filesystem::path(value);
    }
  }
  return found;
}

// The Windows names are taken as they are, even when relative; the XDG ones must be absolute.
std::filesystem::path known_folder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::AppData:
      if (auto value = variable("APPDATA")) return *value;
      if (auto value = xdg_variable("XDG_CONFIG_HOME")) return *value;
      return home() / ".config";
    case KnownFolder::LocalAppData:
      if (auto value = variable("LOCALAPPDATA")) return *value;
      if (auto value = xdg_variable("XDG_DATA_HOME")) return *value;
      return home() / ".local" / "share";
    case KnownFolder::Temp:
      if (auto value = variable("TEMP")) return *value;
      if (auto value = variable("TMPDIR")) return *value;
      return std::filesystem::path("/tmp");
    case KnownFolder::UserProfile:
      if (auto value = variable("USERPROFILE")) return *value;
      return home();
    case KnownFolder::Download:
      return download_folder();
  }
  return home();
}

}  // namespace hx::platform
