// What the response actions read from outside: netstat's listening sockets, a Run value in reg's
// output, a publisher key with a signature, and the targets the actions are pointed at. Any bytes
// give items of the table, a value found on one line, a refusal or an accepted target.

#include <algorithm>
#include <string>

#include "fuzz_input.h"
#include "modules/flagship/attack_surface.h"
#include "modules/flagship/ed25519_signature.h"
#include "modules/flagship/startup_items.h"
#include "modules/flagship/target_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx::flagship;
  const std::string_view text = hx::fuzz::as_text(data, size);

  const auto snapshot = snapshot_of(exposure_items(text), "now");
  hx::fuzz::require(snapshot.overall_exposure_score >= 10 && snapshot.overall_exposure_score <= 100,
                    "the score lies from 10 to 100");
  hx::fuzz::require(snapshot.open_exposures == snapshot.items.size(), "every item is counted");
  for (const auto& item : snapshot.items)
    hx::fuzz::require(item.id.starts_with("exp-port-") && item.status == "open", "a table item");

  const auto split = text.find('|');
  const std::string_view name = split == std::string_view::npos ? "Updater" : text.substr(0, split);
  if (auto value = find_registry_value(text, name)) {
    hx::fuzz::require(value->type.starts_with("REG_"), "a value has a registry type");
    hx::fuzz::require(value->data.find('\n') == std::string::npos, "a value's data is one line");
  }

  if (auto key = Ed25519PublicKey::from_pem(text))
    hx::fuzz::require(!key->verifies(text, std::string(64, '\0')),
                      "a zero signature signs nothing");

  if (check_address_target(text))
    hx::fuzz::require(
        std::ranges::none_of(text, [](char c) { return c == '/' || c == ',' || c == ' '; }),
        "an accepted address is one address");
  if (auto pid = check_process_target(text))
    hx::fuzz::require(*pid != 0 && *pid != 1 && *pid != 4, "never the system's own ids");
  if (check_target_length(text))
    hx::fuzz::require(text.size() <= kMaxTargetBytes, "an accepted target fits the limit");
  if (check_startup_item_target(text))
    hx::fuzz::require(!text.empty() && text[0] != '/' && text[0] != '-',
                      "a name is never a switch");
  return 0;
}
