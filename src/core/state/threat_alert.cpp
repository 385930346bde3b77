/*
 * Filters alerts in one pass, remembering the keys already met.
 */
#include "core/state/threat_alert.h"

#include <set>

namespace hx::core {

std::vector<ThreatAlert> reported_alerts(const std::vector<ThreatAlert>& alerts) {
  std::vector<ThreatAlert> reported;
  std::set<std::string, std::less<>> seen_keys;
  for (const ThreatAlert& alert : alerts) {
    // Keyless alerts skip the set: keys A, none, A, none report three alerts, dropping the second
    // A.
    if (!alert.dedupe_key || seen_keys.insert(*alert.dedupe_key).second) reported.push_back(alert);
  }
  return reported;
}

}  // namespace hx::core
