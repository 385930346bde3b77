// The system's reverse lookup: getnameinfo, a name required.

#include "platform/reverse_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/replaceable.h"

namespace hx::platform {
namespace {

class SystemReverseLookup final : public ReverseLookup {
 public:
  std::optional<std::string> name_of(const IpAddress& address) override {
    // The storage is big enough and aligned for either family. Zeroing it leaves the port, and for
    // IPv6 the flow and scope fields, at 0.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.family == IpAddress::Family::V4) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
      v4->sin_family = AF_INET;
      std::memcpy(&v4->sin_addr, address.bytes.data(), 4);
      length = sizeof(sockaddr_in);
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
      v6->sin6_family = AF_INET6;
      std::memcpy(&v6->sin6_addr, address.bytes.data(), 16);
      length = sizeof(sockaddr_in6);
    }
    char host[NI_MAXHOST] = {};
    // Without NI_NAMEREQD an address that has no name would come back as its own digits and pass
    // for a host name. The call blocks until the resolver answers or gives up.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof host,
                      nullptr, 0, NI_NAMEREQD) != 0)
      return std::nullopt;
    return std::string(host);
  }
};

// Never destroyed: lookups still running at exit may ask for it.
Replaceable<ReverseLookup>& installed_reverse_lookup() {
  static auto* instance = new Replaceable<ReverseLookup>(std::make_shared<SystemReverseLookup>());
  return *instance;
}

}  // namespace

ReverseLookup& reverse_lookup() {
  return installed_reverse_lookup().get();
}

void set_reverse_lookup(std::shared_ptr<ReverseLookup> replacement) {
  installed_reverse_lookup().set(std::move(replacement));
}

}  // namespace hx::platform
