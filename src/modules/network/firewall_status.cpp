/*
 * Reads the firewall's state from three netsh listings and switches all profiles with one command.
 * The parsers are plain functions over text: one yields the on/off flag of each profile, one the
 * name of the current profile, one the number of rules. The status reader runs the commands first
 * and combines the parsed results into one record only when all three runs succeeded.
 */
#include "modules/network/firewall_status.h"

#include <limits>

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "modules/network/firewall_netsh.h"
#include "platform/value_source.h"

namespace hx::network {

ProfileStates parse_profile_states(std::string_view output) {
  ProfileStates states;
  // Points at the flag of the section being read. It is null until the first profile heading, so a
  // state line before that changes nothing.
  bool* current = nullptr;
  for (std::string_view line : core::text_lines(output, core::kToolOutputLinesNoFinalEmpty)) {
    const std::string lower = core::unicode_lower(line);
    // A heading only selects the flag; a later line sets it. After "Domain Profile Settings:", the
    // line "State ON" makes `domain` true, while "State OFF" leaves the initial false.
    if (lower.contains("domain profile")) {
      current = &states.domain;
    } else if (lower.contains("private profile")) {
      current = &states.private_;
    } else if (lower.contains("public profile")) {
      current = &states.public_;
    } else if (current && lower.contains("state") && lower.contains("on")) {
      *current = true;
    }
  }
  return states;
}

std::string parse_current_profile(std::string_view output) {
  const std::string lower = core::unicode_lower(output);
  // The whole text is searched, not one line, so the order of the tests decides when several of
  // the words occur.
  if (lower.contains("domain")) return "Domain";
  if (lower.contains("private")) return "Private";
  if (lower.contains("public")) return "Public";
  return "Unknown";
}

std::uint32_t count_listed_rules(std::string_view output) {
  std::uint32_t count = 0;
  for (std::string_view line : core::text_lines(output, core::kToolOutputLinesNoFinalEmpty)) {
    // At the largest 32-bit value the count stays put instead of wrapping to 0.
    if (core::trim_unicode_space(line).starts_with("Rule Name:") &&
        count < std::numeric_limits<std::uint32_t>::max())
      ++count;
  }
  return count;
}

std::expected<FirewallStatus, std::string> read_firewall_status() {
  auto profiles = run_netsh({"advfirewall", "show", "allprofiles", "state"});
  if (!profiles) return std::unexpected("Failed to query firewall status: " + profiles.error());
  auto current = run_netsh({"advfirewall", "show", "currentprofile"});
  if (!current) return std::unexpected("Failed to query current profile: " + current.error());
  auto rules = run_netsh({"advfirewall", "firewall", "show", "rule", "name=all"});
  if (!rules) return std::unexpected("Failed to count rules: " + rules.error());

  const ProfileStates states = parse_profile_states(profiles->out);
  FirewallStatus status;
  // One profile that is on is enough: domain off, private on and public off still reads as
  // enabled.
  status.enabled = states.domain || states.private_ || states.public_;
  status.profile = parse_current_profile(current->out);
  status.active_rules = count_listed_rules(rules->out);
  status.domain_enabled = states.domain;
  status.private_enabled = states.private_;
  status.public_enabled = states.public_;
  status.emulated = platform::tool_source("netsh") == platform::ValueSource::EmulatedWindowsHost;
  return status;
}

std::expected<bool, std::string> switch_firewall(bool enabled) {
  auto ran = run_netsh({"advfirewall", "set", "allprofiles", "state", enabled ? "on" : "off"});
  if (!ran) return std::unexpected("Failed to toggle firewall: " + ran.error());
  // netsh can run and still refuse the change; that shows in the exit code, not in the error
  // tested above.
  if (ran->exit_code != 0)
    return std::unexpected("Failed to toggle firewall: " + ran->err +
                           std::string(kAdministratorNote));
  return enabled;
}

}  // namespace hx::network
