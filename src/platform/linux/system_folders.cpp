/*
 * Judges by the first folder below the root whether a path is the operating system's, from its
 * text alone, so links must already be resolved.
 */
#include "platform/system_folders.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace hx::platform {
std::vector<std::filesystem::path> whole_machine_roots() {
  return {"/"};
}

bool is_operating_system_path(const std::filesystem::path& resolved) {
  constexpr std::array<std::string_view, 10> kSystemRoots{"bin", "boot", "dev", "etc", "proc",
                                                          "run", "sbin", "sys", "usr", "var"};
  auto component = resolved.begin();
  // The first component of an absolute path is "/" itself; the root alone has no second one and
  // gives false.
  if (!resolved.is_absolute() || component == resolved.end() || ++component == resolved.end())
    return false;
  const std::string top = component->native();
  if (top.starts_with("lib")) return true;
  if (std::ranges::find(kSystemRoots, std::string_view(top)) == kSystemRoots.end()) return false;
  if (top != "var") return true;
  // /var and /var/log give true, /var/tmp/x gives false.
  auto below = std::next(component);
  return below == resolved.end() || below->native() != "tmp";
}

}  // namespace hx::platform
