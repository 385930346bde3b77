// The known-domain registry and the trust table of the live connections.

#include <gtest/gtest.h>

#include "fakes/fake_system_info.h"
#include "fakes/fake_tool_runner.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "modules/network/domain_trust.h"
#include "network_test_support.h"
#include "platform/time_text.h"

namespace hx::network {
namespace {

using test::NetworkTest;

// A host takes a row when it equals the row's host or ends with a dot and that host.
// eu.api.openai.com ends in ".api.openai.com" and matches; evilapi.openai.com ends in the same
// letters, but without the dot, and stays unknown. The lookup neither folds case nor trims, so
// capitals, a trailing dot or a leading space also give unknown. A bare leading dot still meets
// the suffix rule.
TEST(DomainTrustLookup, MatchesRegistryHostsExactlyOrAsSubdomains) {
  const struct {
    const char* host;
    const char* trust;
    const char* category;
    const char* description;
  } cases[] = {
      {"api.openai.com", "trusted", "ai_endpoint", "OpenAI API"},
      {"eu.api.openai.com", "trusted", "ai_endpoint", "OpenAI API"},
      {"a.b.api.mistral.ai", "trusted", "ai_endpoint", "Mistral API"},
      {"evilapi.openai.com", "unknown", "uncategorized", "Not in known-domain registry"},
      {"openai.com", "unknown", "uncategorized", "Not in known-domain registry"},
      {".api.openai.com", "trusted", "ai_endpoint", "OpenAI API"},
      {"API.OPENAI.COM", "unknown", "uncategorized", "Not in known-domain registry"},
      {"api.openai.com.", "unknown", "uncategorized", "Not in known-domain registry"},
      {" api.openai.com", "unknown", "uncategorized", "Not in known-domain registry"},
      {"telemetry.microsoft.com", "suspicious", "telemetry", "Microsoft Telemetry"},
      {"watson.telemetry.microsoft.com", "suspicious", "telemetry", "Microsoft Telemetry"},
      {"localhost", "trusted", "local", "Local Ollama / LM Studio"},
      {"127.0.0.1", "trusted", "local", "Loopback"},
      {"::1", "unknown", "uncategorized", "Not in known-domain registry"},
      {"::", "unknown", "uncategorized", "Not in known-domain registry"},
      {"0.0.0.0", "unknown", "uncategorized", "Not in known-domain registry"},
      {"cdn.jsdelivr.net", "trusted", "cdn", "jsDelivr CDN"},
      {"www.google-analytics.com", "suspicious", "telemetry", "Google Analytics"},
      {"", "unknown", "uncategorized", "Not in known-domain registry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    auto trust = lookup_domain_trust(c.host);
    EXPECT_EQ(trust.trust_level, c.trust);
    EXPECT_EQ(trust.category, c.category);
    EXPECT_EQ(trust.description, c.description);
  }
}

// Rows are counted from one here and indexed from zero, so row 15 is kKnownDomains[14] and row 18
// is kKnownDomains[17].
TEST(DomainTrustLookup, TheRegistryHasItsTwentyTwoRowsWithRow18UnderRow15) {
  ASSERT_EQ(kKnownDomains.size(), 22u);
  EXPECT_EQ(kKnownDomains[6].host, "localhost");
  EXPECT_EQ(kKnownDomains[7].host, "127.0.0.1");
  // The added dot asks for a true subdomain, the same test the lookup makes. Row 18's host
  // therefore fits two rows, and the order of the rows matters to which one answers.
  const auto row15 = std::string(".") + std::string(kKnownDomains[14].host);
  EXPECT_TRUE(std::string_view(kKnownDomains[17].host).ends_with(row15));
  EXPECT_EQ(kKnownDomains[17].trust.description, "Watson crash telemetry");
  // Only the category is compared, because a host that also falls under another row may get that
  // row's description.
  for (const auto& row : kKnownDomains)
    EXPECT_EQ(lookup_domain_trust(row.host).category, row.trust.category);
}

// Sets the remote address alone, so the expected tables rest on no other field of a connection.
NetworkConnection to(std::string remote) {
  NetworkConnection connection;
  connection.remote_address = std::move(remote);
  return connection;
}

// Joins domain, level and count into one string per entry, so that a single vector comparison
// checks the order along with the values.
std::vector<std::string> summary(const std::vector<DomainTrustEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    out.push_back(e.domain + " " + e.trust_level + " " + std::to_string(e.connection_count));
  return out;
}

TEST(DomainTrustTable, OrdersSuspiciousThenUnknownByCountThenTheRest) {
  const std::vector<NetworkConnection> connections = {
      to("198.51.100.7"),
      to("127.0.0.1"),
      to("*"),
      to("0.0.0.0"),
      to("203.0.113.5"),
      to("198.51.100.7"),
      to("127.0.0.1"),
      to("198.51.100.7"),
      to("127.0.0.1"),
      to("telemetry.microsoft.com"),
      to("127.0.0.1"),
      to("::"),
      to("203.0.113.6"),
      to("203.0.113.5"),
  };
  auto entries = domain_trust_entries(connections, "2026-03-01T10:11:12+00:00");
  // Ties keep the order in which their addresses first appear.
  EXPECT_EQ(summary(entries), (std::vector<std::string>{
                                  "telemetry.microsoft.com suspicious 1",
                                  "198.51.100.7 unknown 3",
                                  "203.0.113.5 unknown 2",
                                  ":: unknown 1",
                                  "203.0.113.6 unknown 1",
                                  "127.0.0.1 trusted 4",
                              }));
  // The time handed in is stamped on each entry as it stands; a connection carries no time of its
  // own here.
  for (const auto& entry : entries) EXPECT_EQ(entry.first_seen, "2026-03-01T10:11:12+00:00");
  // The description found by the lookup ends up in the entry's notes.
  EXPECT_EQ(entries[0].category, "telemetry");
  EXPECT_EQ(entries[0].notes, "Microsoft Telemetry");
  EXPECT_EQ(entries[1].category, "uncategorized");
  EXPECT_EQ(entries[1].notes, "Not in known-domain registry");
  EXPECT_EQ(entries[5].notes, "Loopback");
}

class DomainTrustCommand : public NetworkTest {
 protected:
  test::ScopedFake<test::FakeToolRunner> tools_;
  test::ScopedSystemInfo machine_;
  // The parsed value is dereferenced unchecked, so the literal must stay valid RFC 3339. Its "Z"
  // comes back as "+00:00" in the entries.
  test::ScopedFake<test::FixedClock> clock_{*platform::parse_rfc3339("2026-03-01T10:11:12Z")};
};

// Runs the whole command: netstat's text is parsed, grouped by remote address and stamped by the
// fixed clock. No host here is suspicious, so "::" with its count of 2 leads, the other unknown
// addresses follow with 1 each, and the trusted loopback closes the list.
TEST_F(DomainTrustCommand, ListsTheLiveRemoteAddressesSeenNow) {
  tools_->on("netstat", {"-ano"}, test::netstat_fixture("windows-ano.txt"));
  auto entries = get_little_snitch_domain_trust();
  EXPECT_EQ(summary(entries), (std::vector<std::string>{
                                  ":: unknown 2",
                                  "52.230.222.68 unknown 1",
                                  "140.82.112.25 unknown 1",
                                  "185.199.108.133 unknown 1",
                                  "::1 unknown 1",
                                  "127.0.0.1 trusted 1",
                              }));
  for (const auto& entry : entries) EXPECT_EQ(entry.first_seen, "2026-03-01T10:11:12+00:00");
}

// A netstat that cannot start yields an empty list, not an error.
TEST_F(DomainTrustCommand, IsEmptyWhenNetstatCannotRun) {
  tools_->fail("netstat", {"-ano"}, platform::ToolFailure::CannotStart);
  EXPECT_TRUE(get_little_snitch_domain_trust().empty());
}

}  // namespace
}  // namespace hx::network
