// "advfirewall show|set <profiles>": the Domain, Private and Public profiles' settings.

#include <optional>
#include <string>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/netsh_commands.h"
#include "platform/emulated_windows/netsh_firewall_area.h"

namespace hx::platform::emulated_windows::netsh {
namespace {

// The profiles a word names: all three, the current one, or one by name.
[[nodiscard]] std::optional<std::vector<std::string>> profiles_named(const StateDocument& area,
                                                                     std::string_view word) {
  // Lower-casing the word once makes each comparison below independent of case.
  const std::string which = ascii_lower(word);
  if (which == "allprofiles")
    return std::vector<std::string>(std::begin(kProfileNames), std::end(kProfileNames));
  if (which == "currentprofile") return std::vector<std::string>{current_profile(area)};
  for (std::string_view profile : kProfileNames) {
    // "Domain" becomes "domainprofile", so the suffix is required and the bare word "domain" names
    // nothing.
    if (which == ascii_lower(profile) + "profile")
      return std::vector<std::string>{std::string(profile)};
  }
  return std::nullopt;
}

// Only the State line reflects the area; the other settings are fixed text. With `state_only` the
// block stops right after that line.
std::string profile_settings(const StateDocument& area, const std::string& profile,
                             bool state_only) {
  std::string text = profile + " Profile Settings: \r\n" + std::string(70, '-') + "\r\n";
  text += line("State", profile_on(area, profile) ? "ON" : "OFF");
  if (state_only) return text + std::string(kNewLine);
  text += line("Firewall Policy", "BlockInbound,AllowOutbound");
  text += line("LocalFirewallRules", "N/A (GPO-store only)");
  text += line("LocalConSecRules", "N/A (GPO-store only)");
  text += line("InboundUserNotification", "Enable");
  text += line("RemoteManagement", "Disable");
  text += line("UnicastResponseToMulticast", "Enable");
  text += "\r\nLogging:\r\n";
  text += line("LogAllowedConnections", "Disable");
  text += line("LogDroppedConnections", "Disable");
  text += line("FileName", "%systemroot%\\system32\\LogFiles\\Firewall\\pfirewall.log");
  text += line("MaxFileSize", "4096");
  return text + "\r\n\r\n";
}

}  // namespace

// `words` must hold at least three entries, since the third is read before any length check;
// command() in netsh.cpp ensures it.
Reply show_profiles(const StateDocument& area, std::span<const std::string> words) {
  auto profiles = profiles_named(area, words[2]);
  // Three words print every setting, and a fourth is accepted only if it is "state". Anything else
  // is answered as an unknown command.
  const bool state_only = words.size() == 4 && ascii_lower(words[3]) == "state";
  if (!profiles || words.size() > 4 || (words.size() == 4 && !state_only)) return not_found(words);
  std::string text(kNewLine);
  for (const std::string& profile : *profiles) text += profile_settings(area, profile, state_only);
  return {0, text + std::string(kDone)};
}

Reply set_profiles(StateDocument& document, std::span<const std::string> words) {
  // This may seed the area even when the command is refused below; the seed is then all that has
  // changed in the document.
  StateDocument& area = firewall_area(document);
  auto profiles = profiles_named(area, words[2]);
  // The full form has five words, as in "advfirewall set allprofiles state on".
  if (!profiles || words.size() != 5 || ascii_lower(words[3]) != "state") return not_found(words);
  const std::string value = ascii_lower(words[4]);
  if (value != "on" && value != "off") return not_valid(kProfileUsage);
  // The right is checked last, so a wrong form or value gets its own error even without elevation,
  // and nothing is switched before this point.
  if (!document["elevated"].get<bool>()) return {1, std::string(kElevation)};
  // Each named profile gets the same boolean, the kind profile_on expects. "allprofiles" sets
  // three switches, "publicprofile" one, and the others keep their values.
  for (const std::string& profile : *profiles) area["profiles"][profile] = value == "on";
  return {0, std::string(kDone)};
}

}  // namespace hx::platform::emulated_windows::netsh
