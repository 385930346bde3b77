// The value forms of a WireGuard configuration: keys as canonical Base64 of 32 bytes, endpoints
// as host:port.

#include "platform/wireguard_values.h"

#include <gtest/gtest.h>

#include "platform/base64.h"

namespace hx::platform {
namespace {

// 32 bytes are 256 bits, which take 43 Base64 digits and one `=`, 44 characters in all.
constexpr const char* kKey = "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=";

TEST(WireGuardValues, AKeyIsTheBase64OfThirtyTwoBytes) {
  EXPECT_TRUE(check_wireguard_key(kKey).has_value());
  const std::string fault = "is not the Base64 text of a 32-byte key";
  // The refused texts are an empty one, one without its padding, one with an `=` too many, one
  // with unused bits set, one of only three bytes and one with a leading blank. 43 digits carry
  // 258 bits, two more than the key has: `o` is 40, with both low bits zero, while `p` is 41 and
  // sets one.
  for (const std::string& refused :
       {std::string(""), std::string(kKey).substr(0, 43), std::string(kKey) + "=",
        std::string("hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmp="),  // unused bits set
        std::string("aHgw"), std::string(" ") + kKey}) {
    auto checked = check_wireguard_key(refused);
    EXPECT_FALSE(checked) << refused;
    if (!checked) {
      EXPECT_EQ(checked.error(), fault) << refused;
    }
  }
}

TEST(WireGuardValues, AnEndpointIsHostAndPort) {
  const struct {
    const char* endpoint;
    // The text tells which part was refused. Ports run from 1 to 65535 in plain digits, so 65536
    // and `+80` both fail. An IPv6 address without brackets is a fault of the host, even with a
    // valid port behind it.
    const char* fault;  // nullptr: accepted
  } cases[] = {
      {"vpn.example.net:51820", nullptr},
      {"203.0.113.7:1", nullptr},
      {"[2001:db8::1]:65535", nullptr},
      {"localhost:51820", nullptr},
      {"vpn.example.net", "is not host:port"},
      {"vpn.example.net:0", "has a port that is not a number from 1 to 65535"},
      {"vpn.example.net:65536", "has a port that is not a number from 1 to 65535"},
      {"vpn.example.net:+80", "has a port that is not a number from 1 to 65535"},
      {"vpn.example.net:", "has a port that is not a number from 1 to 65535"},
      {"2001:db8::1:51820",
       "has a host that is not a host name, an IPv4 address or a bracketed IPv6 address"},
      {"203.0.113.999:51820",
       "has a host that is not a host name, an IPv4 address or a bracketed IPv6 address"},
      {"-bad.example:51820",
       "has a host that is not a host name, an IPv4 address or a bracketed IPv6 address"},
      {"a..b:51820",
       "has a host that is not a host name, an IPv4 address or a bracketed IPv6 address"},
      {":51820", "has a host that is not a host name, an IPv4 address or a bracketed IPv6 address"},
      {"vpn example:51820",
       "has a host that is not a host name, an IPv4 address or a bracketed IPv6 address"},
      {"[nope]:51820",
       "has a host that is not a host name, an IPv4 address or a bracketed IPv6 address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    auto checked = check_wireguard_endpoint(c.endpoint);
    // Comparing the two truths covers both directions: a null fault demands acceptance, and a text
    // demands refusal.
    EXPECT_EQ(checked.has_value(), c.fault == nullptr);
    if (c.fault && !checked) {
      EXPECT_EQ(checked.error(), c.fault);
    }
  }
}

}  // namespace
}  // namespace hx::platform
