// The firewall's readers of netsh output: the profile states, the current profile, the rule count
// and the rule listing. The first byte picks the reader, the rest is the output.

#include "fuzz_input.h"
#include "modules/network/firewall_rule_listing.h"
#include "modules/network/firewall_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  if (size == 0) return 0;
  const auto text = fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      (void)network::parse_profile_states(text);
      break;
    case 1: {
      const std::string profile = network::parse_current_profile(text);
      fuzz::require(profile == "Domain" || profile == "Private" || profile == "Public" ||
                        profile == "Unknown",
                    "the profile is one of four words");
      break;
    }
    case 2:
      fuzz::require(network::count_listed_rules(text) <= size, "no more rules than lines");
      break;
    default: {
      const auto rules = network::parse_rule_listing(text, "2026-01-01T00:00:00+00:00");
      fuzz::require(rules.size() <= network::kMaxListedRules, "at most fifty rules");
      for (const auto& rule : rules) {
        fuzz::require(rule.direction == "inbound" || rule.direction == "outbound",
                      "a direction is inbound or outbound");
        fuzz::require(rule.action == "allow" || rule.action == "block",
                      "an action is allow or block");
        fuzz::require(rule.name.size() <= text.size(), "the name lies inside the output");
      }
      break;
    }
  }
  return 0;
}
