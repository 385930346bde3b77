#pragma once
// The `rule` argument of add_firewall_rule: a FirewallRule that may leave out `id` and
// `created_at`, since the addition assigns both. Only its command and its reader need this.

#include <string>

#include "ipc/decode.h"
#include "ipc/type_name.h"
#include "modules/network/network_records.h"

namespace hx::network {

struct NewFirewallRule {
  FirewallRule rule;
};

}  // namespace hx::network

namespace hx::ipc {

template <>
struct Decoder<network::NewFirewallRule> {
  [[nodiscard]] static Decoded<network::NewFirewallRule> decode(const Json& value) {
    if (!value.is_object()) return wrap(Decoder<network::FirewallRule>::decode(value));
    Json filled = value;
    for (const char* assigned : {"id", "created_at"}) {
      if (!filled.contains(assigned)) filled[assigned] = "";
    }
    return wrap(Decoder<network::FirewallRule>::decode(filled));
  }

 private:
  [[nodiscard]] static Decoded<network::NewFirewallRule> wrap(Decoded<network::FirewallRule> rule) {
    if (!rule) return std::unexpected(std::move(rule.error()));
    return network::NewFirewallRule{std::move(*rule)};
  }
};

template <>
struct TypeName<network::NewFirewallRule> {
  static std::string get() { return TypeName<network::FirewallRule>::get(); }
};

}  // namespace hx::ipc
