#pragma once
// Reverse name lookup of IP addresses through the system's resolver, replaceable in tests.

#include <memory>
#include <optional>
#include <string>

#include "platform/ip_address.h"

namespace hx::platform {

class ReverseLookup {
 public:
  virtual ~ReverseLookup() = default;
  // The name the resolver gives the address, or none when it has none. May block for as long as
  // the resolver takes; callers that cannot wait put a deadline around it.
  [[nodiscard]] virtual std::optional<std::string> name_of(const IpAddress& address) = 0;
};

// The process-wide resolver: the system's unless a test installed another.
ReverseLookup& reverse_lookup();
// Installs `replacement`; nullptr restores the system's resolver.
void set_reverse_lookup(std::shared_ptr<ReverseLookup> replacement);

}  // namespace hx::platform
