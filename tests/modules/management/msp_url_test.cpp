// Where the API key may travel: https anywhere, plain http only to this computer.

#include "modules/management/msp_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "management_fixture.h"

namespace hx::test {
namespace {

using management::kBadScheme;
using management::kPlainHttpOffMachine;

// Runs a table of URLs through check_server_url, which either accepts a URL or gives one of two
// refusals, and then checks names_loopback_host. The scheme is judged first: https passes whatever
// follows, http passes only with a strictly spelled loopback host, and anything else is a bad
// scheme. Doubtful spellings of a local address are refused rather than interpreted.
TEST(ServerUrl, HttpsGoesAnywherePlainHttpOnlyToThisComputer) {
  struct Case {
    std::string url;
    std::string refusal;  // empty: accepted
  };
  const std::string bad_scheme(kBadScheme), off_machine(kPlainHttpOffMachine);
  const std::vector<Case> cases{
      {"https://msp.example.com", ""},
      {"https://msp.example.com:8443/base/", ""},
      {"https://", ""},
      {"http://127.0.0.1:8080", ""},
      {"http://127.255.3.4/msp", ""},
      {"http://localhost", ""},
      {"http://LocalHost:9000/", ""},
      {"http://[::1]:8080", ""},
      {"http://[0:0:0:0:0:0:0:1]/", ""},
      {"http://127.0.0.1?x", ""},
      {"http://127.0.0.1#x", ""},
      {"http://msp.example.com", off_machine},
      {"http://0.0.0.0:8080", off_machine},
      {"http://", off_machine},
      {"http://10.0.0.1", off_machine},
      {"http://[::2]", off_machine},
      {"http://[::ffff:127.0.0.1]", off_machine},
      // Spellings that some URL readers take for another host.
      {"http://127.0.0.1@evil.example", off_machine},
      {"http://user:pw@127.0.0.1", off_machine},
      {"http://127.0.0.1\\@evil.example/", off_machine},
      {"http://127.0.0.1.evil.example", off_machine},
      {"http://localhost.evil.example", off_machine},
      {"http://0127.0.0.1", off_machine},
      {"http://127.0.0.01", off_machine},
      {"http://127.1", off_machine},
      {"http://2130706433", off_machine},
      {"http://0x7f.0.0.1", off_machine},
      {"http://127.0.0.256", off_machine},
      {"http://127.0.0.1:", off_machine},
      {"http://127.0.0.1:80x", off_machine},
      {"http://127.0.0.1:1234567", off_machine},
      {"http://[::1]x", off_machine},
      {"http://[::1%25lo]", off_machine},
      {"http://[::1", off_machine},
      {"http://localhost%2e", off_machine},
      {"http:// 127.0.0.1", off_machine},
      {"ftp://msp.example.com", bad_scheme},
      {"HTTP://127.0.0.1", bad_scheme},
      {"Https://msp.example.com", bad_scheme},
      {"file:///etc/passwd", bad_scheme},
      {"http:/127.0.0.1", bad_scheme},
      {"", bad_scheme},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto checked = management::check_server_url(c.url);
    // An accepted URL has no error to compare, so the two outcomes need separate checks; the error
    // is read only when an expected acceptance fails.
    if (c.refusal.empty())
      EXPECT_TRUE(checked) << checked.error();
    else
      EXPECT_EQ(error_text(checked), c.refusal);
  }
}

TEST(ServerUrl, OnlyLoopbackHostsGoWithoutAProxy) {
  EXPECT_TRUE(management::names_loopback_host("https://localhost:8443/x"));
  EXPECT_TRUE(management::names_loopback_host("http://127.0.0.1:1/health"));
  EXPECT_FALSE(management::names_loopback_host("https://msp.example.com/health"));
  // A loopback host alone is not enough: the scheme must be http or https too.
  EXPECT_FALSE(management::names_loopback_host("socks5://127.0.0.1"));
}

}  // namespace
}  // namespace hx::test
