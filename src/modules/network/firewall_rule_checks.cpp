/*
 * Screens the texts of a firewall rule before they are used as words of a netsh command. The full
 * check starts with the name check, which also stands on its own, then walks the remaining texts
 * in a fixed order and stops at the first bad one. A failure comes back as a sentence naming the
 * field; the rule itself is not changed.
 */
#include "modules/network/firewall_rule_checks.h"

#include <utility>

#include "core/text/unicode_text.h"
#include "modules/network/firewall_netsh.h"

namespace hx::network {
namespace {

// A double quote, a C0 control (line breaks included), DEL, or a C1 control (U+0080 to U+009F,
// which UTF-8 writes as C2 80 to C2 9F).
bool holds_unsafe_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '"' || byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::string unsafe_field(std::string_view field) {
  return "the field `" + std::string(field) + "` holds a double quote or a control character";
}

}  // namespace

std::expected<void, std::string> check_firewall_rule_name(std::string_view name) {
  if (name.empty()) return std::unexpected("the field `name` is empty");
  if (holds_unsafe_character(name)) return std::unexpected(unsafe_field("name"));
  // Trimming and lower-casing serve the comparison only, so " ALL " is refused like "all".
  if (core::unicode_lower(core::trim_unicode_space(name)) == "all")
    return std::unexpected("the field `name` is \"all\", which netsh takes for every rule");
  return {};
}

std::expected<void, std::string> check_firewall_rule(const FirewallRule& rule) {
  if (auto name = check_firewall_rule_name(rule.name); !name) return name;
  // The pointers refer into `rule`, so nothing is copied; null stands for an optional text that is
  // not set, and the loop skips it.
  const std::pair<std::string_view, const std::string*> words[] = {
      {"action", &rule.action},
      {"protocol", &rule.protocol},
      {"local_port", rule.local_port ? &*rule.local_port : nullptr},
      {"remote_port", rule.remote_port ? &*rule.remote_port : nullptr},
      {"remote_address", rule.remote_address ? &*rule.remote_address : nullptr},
      {"application", rule.application ? &*rule.application : nullptr},
      {"description", &rule.description},
  };
  for (const auto& [field, text] : words) {
    if (text && holds_unsafe_character(*text)) return std::unexpected(unsafe_field(field));
  }
  return {};
}

}  // namespace hx::network
