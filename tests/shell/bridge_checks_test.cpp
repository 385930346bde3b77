// The bridge's request checks, without a server: origin, tokens, query and path decoding.

#include <gtest/gtest.h>

#include "shell/bridge_checks.h"

namespace {

using namespace hx::shell;

TEST(BridgeChecks, TrustsOnlyThisPortOnLoopbackNames) {
  struct {
    const char* host;
    std::optional<std::string_view> origin;
    bool trusted;
  } cases[] = {
      {"127.0.0.1:8123", std::nullopt, true},
      {"localhost:8123", std::nullopt, true},
      {"127.0.0.1:8123", "http://127.0.0.1:8123", true},
      {"127.0.0.1:8123", "http://localhost:8123", true},
      {"127.0.0.1:8124", std::nullopt, false},
      {"127.0.0.1", std::nullopt, false},
      {"", std::nullopt, false},
      {"attacker.test:8123", std::nullopt, false},
      {"127.0.0.1:8123", "http://evil.example", false},
      {"127.0.0.1:8123", "https://127.0.0.1:8123", false},
      {"127.0.0.1:8123", "", false},
      {"127.0.0.1:8123", "null", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + std::string(c.origin.value_or("-")));
    EXPECT_EQ(trusted_origin(8123, c.host, c.origin), c.trusted);
  }
}

TEST(BridgeChecks, SameSecretNeedsEqualLengthAndBytes) {
  EXPECT_TRUE(same_secret("abc", "abc"));
  // Differs in the last byte alone, so a comparison that stopped early would accept it; "ab" below
  // is a prefix, which the length rules out.
  EXPECT_FALSE(same_secret("abd", "abc"));
  EXPECT_FALSE(same_secret("ab", "abc"));
  EXPECT_FALSE(same_secret("", "abc"));
}

// An empty source counts as absent, so "token=" falls through to the cookie. The value is
// form-decoded: in q%2Br+s the %2B becomes a plus and the plus a space.
TEST(BridgeChecks, StreamTokenComesFromHeaderThenQueryThenCookie) {
  struct {
    const char* header;
    const char* target;
    const char* cookies;
    const char* token;
  } cases[] = {
      {"h", "/events?token=q", "halvorix_token=c", "h"},
      {"", "/events?token=q", "halvorix_token=c", "q"},
      {"", "/events?token=", "halvorix_token=c", "c"},
      {"", "/events", "a=b; halvorix_token=c", "c"},
      {"", "/events?x=1&token=q%2Br+s", "", "q+r s"},
      {"", "/events?token=first&token=second", "", "first"},
      {"", "/events?tokens=q", "halvorix_tokens=c", ""},
      {"", "/events", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.cookies);
    EXPECT_EQ(stream_token(c.header, c.target, c.cookies), c.token);
  }
}

TEST(BridgeChecks, PathIsDecodedAndCutAtTheQuery) {
  EXPECT_EQ(target_path("/ipc/get_settings"), "/ipc/get_settings");
  EXPECT_EQ(target_path("/ipc/get%5Fsettings?x=1"), "/ipc/get_settings");
  // Unlike in a query value, a plus in a path stays a plus.
  EXPECT_EQ(target_path("/a+b%20c"), "/a+b c");
  // Escapes that are not two hex digits stay as they are.
  EXPECT_EQ(target_path("/bad%zz%4"), "/bad%zz%4");
  EXPECT_EQ(target_path("/events?token=x"), "/events");
}

}  // namespace
