#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace hx::platform {
namespace {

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
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::filesystem::path("/");
}

}  // namespace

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
  }
  return home();
}

}  // namespace hx::platform
