/*
 * Answers where WireGuard is installed and whether the process has administrator rights. The path
 * functions all start from installation_folder(), which looks again on each call, so nothing found
 * earlier is remembered here.
 */
#include "modules/vpn/wireguard_installation.h"

#include "platform/tool_runner.h"
#include "platform/windows_path.h"

namespace hx::vpn {
namespace {

constexpr const char* kInstallations[] = {
    "C:\\Program Files\\WireGuard\\",
    "C:\\Program Files (x86)\\WireGuard\\",
};

std::optional<std::string> installation_folder() {
  for (const char* folder : kInstallations) {
    // Only wireguard.exe is looked for; wg_exe_path() adds its own file name to this folder
    // without a second look.
    if (platform::windows_path_exists(std::string(folder) + "wireguard.exe")) return folder;
  }
  return std::nullopt;
}

}  // namespace

bool find_wireguard_exe() {
  return installation_folder().has_value();
}

std::optional<std::string> wireguard_exe_path() {
  auto folder = installation_folder();
  if (!folder) return std::nullopt;
  return *folder + "wireguard.exe";
}

std::optional<std::string> wg_exe_path() {
  auto folder = installation_folder();
  if (!folder) return std::nullopt;
  return *folder + "wg.exe";
}

bool is_elevated() {
  // Windows refuses this command without administrator rights, so its exit code serves as the
  // test.
  auto ran = platform::tool_runner().run({"net", {"session"}});
  return ran && ran->exit_code == 0;
}

VpnRequirements check_vpn_requirements() {
  const bool installed = find_wireguard_exe();
  return {installed, is_elevated(), platform::tool_runner().emulates("wireguard")};
}

}  // namespace hx::vpn
