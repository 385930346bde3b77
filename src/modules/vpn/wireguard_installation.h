#pragma once
// WireGuard for Windows as the product finds it, and the administrator right that managing its
// tunnels needs. Its programs are only ever run by their installation paths, never through the
// search path, since they run with administrator rights.

#include <optional>
#include <string>

#include "modules/vpn/vpn_records.h"

namespace hx::vpn {

// The address of WireGuard's Windows installer.
inline constexpr const char* kWireGuardInstallerUrl =
    "https://download.wireguard.com/windows-client/wireguard-installer.exe";
// WireGuard's installation page, named in the failure of a connection without it.
inline constexpr const char* kWireGuardInstallPage = "https://www.wireguard.com/install/";

// Whether wireguard.exe lies at one of its two installation paths.
bool find_wireguard_exe();

// The first installation path of wireguard.exe that exists.
[[nodiscard]] std::optional<std::string> wireguard_exe_path();

// wg.exe of the same installation.
[[nodiscard]] std::optional<std::string> wg_exe_path();

// Both, asked in this order, and whether WireGuard for Windows is the emulated one.
VpnRequirements check_vpn_requirements();

// Whether `net session` starts and ends with exit code 0; a `net` that cannot start reads as no.
bool is_elevated();

}  // namespace hx::vpn
