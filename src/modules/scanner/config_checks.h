#pragma once
// The configuration checks: a disabled firewall profile, risky services listening, a weak
// password or lockout policy, an active Guest account, Remote Desktop on, Defender's real-time
// protection off, and system folders the user can write to. Each reader takes the tool's output
// as text, so fixtures can stand in for the machine.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "modules/scanner/scanner_records.h"
#include "platform/write_probe.h"

namespace hx::scanner {

// The first blank-separated word of `line` that is an unsigned 32-bit decimal number.
[[nodiscard]] std::optional<std::uint32_t> first_number_in_line(std::string_view line);

// Each reader appends its findings to `found`.
void check_firewall_profile(std::string_view netsh_output, std::vector<Vulnerability>& found);
void check_listening_services(std::string_view netstat_output, std::vector<Vulnerability>& found);
void check_account_policy(std::string_view net_accounts_output, std::vector<Vulnerability>& found);
void check_guest_account(std::string_view net_user_output, std::vector<Vulnerability>& found);
void check_remote_desktop(std::string_view reg_output, std::vector<Vulnerability>& found);
void check_realtime_protection(std::string_view reg_output, std::vector<Vulnerability>& found);
void check_write_access(const platform::ProtectedFolder& folder, platform::WriteProbe probe,
                        std::vector<Vulnerability>& found);

// All seven checks, in order; a tool that cannot be started (or hangs) is passed over.
std::vector<Vulnerability> get_vulnerabilities();
// The same checks, answered as a completed scan with the number of findings.
VulnerabilityScan scan_vulnerabilities();

}  // namespace hx::scanner
