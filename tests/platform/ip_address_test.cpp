// IP address texts: what reads as an address, how it is written back, and the table order.

#include <gtest/gtest.h>

#include "platform/ip_address.h"

namespace hx::platform {
namespace {

// Each row pairs a text with its canonical form, or with none when parsing must fail. A port, a
// zone suffix, brackets or a leading blank makes an otherwise valid address unreadable.
TEST(IpAddress, ReadsTheStandardNotationsAndWritesTheShortestForm) {
  const struct {
    const char* text;
    std::optional<std::string> written;  // none: not an address
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"::", "::"},
      {"::1", "::1"},
      {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"FE80::1", "fe80::1"},
      {"::ffff:192.0.2.7", "::ffff:192.0.2.7"},
      {"fe80::1%7", std::nullopt},
      {"192.0.2.7:80", std::nullopt},
      {"[::1]", std::nullopt},
      {"256.0.0.1", std::nullopt},
      {"1.2.3", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"localhost", std::nullopt},
      {"", std::nullopt},
      {"*", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto address = parse_ip_address(c.text);
    // Presence has to agree before either optional is dereferenced; a mismatch ends the test at
    // this row.
    ASSERT_EQ(address.has_value(), c.written.has_value());
    if (address) {
      EXPECT_EQ(ip_address_text(*address), *c.written);
    }
  }
  // The explicit length of 8 keeps the trailing NUL in the view. Built from the pointer alone, the
  // view would stop after seven characters and read as a valid address.
  EXPECT_FALSE(parse_ip_address(std::string_view("1.2.3.4\0", 8)));
}

TEST(IpAddress, OrdersIpv4BeforeIpv6AndThenByBytes) {
  auto at = [](const char* text) { return *parse_ip_address(text); };
  EXPECT_LT(at("10.0.0.10"), at("127.0.0.1"));
  EXPECT_LT(at("127.0.0.1"), at("192.168.1.20"));
  // The highest IPv4 address still sorts below the lowest IPv6 one, so the family is compared
  // before the bytes.
  EXPECT_LT(at("255.255.255.255"), at("::"));
  EXPECT_LT(at("::"), at("::1"));
  // The third group decides, 0 against 85a3, although the last group is larger on the left.
  EXPECT_LT(at("2001:db8::5"), at("2001:db8:85a3::1"));
  EXPECT_EQ(at("0.0.0.0"), IpAddress::v4({0, 0, 0, 0}));
}

}  // namespace
}  // namespace hx::platform
