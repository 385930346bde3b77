// A rule from the page or an import file, as it becomes netsh words: a rule that passes the checks
// gives words that hold no double quote or line break, and never the name "all".

#include "fuzz_input.h"
#include "ipc/json.h"
#include "modules/network/firewall_rule_changes.h"
#include "modules/network/firewall_rule_checks.h"
#include "modules/network/new_firewall_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  auto value = ipc::parse_strict(fuzz::as_text(data, size));
  if (!value) return 0;
  auto added = ipc::decode<network::NewFirewallRule>(*value);
  if (!added) return 0;
  const network::FirewallRule& rule = added->rule;
  if (!network::check_firewall_rule(rule)) return 0;
  fuzz::require(!rule.name.empty(), "an accepted rule has a name");
  const auto words = network::add_rule_words(rule);
  fuzz::require(words.size() >= 8, "the words name the rule, its direction, action and state");
  fuzz::require(words[4] == "name=" + rule.name, "the name is one word");
  for (const auto& word : words) {
    fuzz::require(word.find('"') == std::string::npos, "no word holds a double quote");
    fuzz::require(word.find('\n') == std::string::npos && word.find('\r') == std::string::npos,
                  "no word holds a line break");
  }
  return 0;
}
