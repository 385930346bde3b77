// The Little Snitch companion: the built-in rules, deny rules for unrecognised live addresses,
// the rule-group document byte for byte, and this machine's own connections.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "fakes/fake_system_info.h"
#include "fakes/fake_tool_runner.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/encode.h"
#include "modules/network/connections.h"
#include "modules/network/domain_trust.h"
#include "modules/network/little_snitch.h"
#include "network_test_support.h"
#include "platform/emulated_windows/host.h"
#include "platform/system_info.h"
#include "platform/time_text.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"
#include "support/test_sockets.h"

namespace hx::network {
namespace {

using test::NetworkTest;

// The UTF-8 bytes of an em dash, written as escapes so that the expected text does not depend on
// the source file's encoding.
const std::string kDash = "\xE2\x80\x94";

// Fills only the remote side, the process and the protocol; the other fields keep their defaults.
// The protocol is upper case here, while the rules write it in lower case.
NetworkConnection to(std::string remote, std::uint16_t port, std::string process,
                     std::string protocol = "TCP") {
  NetworkConnection connection;
  connection.remote_address = std::move(remote);
  connection.remote_port = port;
  connection.process_name = std::move(process);
  connection.protocol = std::move(protocol);
  return connection;
}

// Joins all ten fields into one text, so a single comparison checks a whole rule and a failure
// prints it in full. The notes come last, after a bar, because they contain spaces.
std::string line(const LittleSnitchRule& r) {
  return r.id + " " + r.action + " " + r.direction + " " + r.process + " " + r.remote_host + " " +
         r.ports + " " + r.protocol + " " + r.category + " " + r.priority + " | " + r.notes;
}

TEST(LittleSnitchRules, BuiltInRulesComeFirstWithTheRegistrysHosts) {
  // With no connections only the built-in rules remain, so their order and numbers can be checked
  // alone.
  auto rules = little_snitch_rules_for({});
  // The loops below run to rules.size() and index fixed tables, so this must stop the test on a
  // mismatch. A new built-in rule needs a new entry in both tables.
  ASSERT_EQ(rules.size(), kBuiltinRuleCount);
  const char* expected[] = {
      "lsr-001 allow outgoing any api.openai.com 443 tcp ai_endpoint critical | OpenAI API "
      "\xE2\x80\x94 required if using GPT models",
      "lsr-002 allow outgoing any api.anthropic.com 443 tcp ai_endpoint critical | Anthropic API "
      "\xE2\x80\x94 required if using Claude",
      "lsr-003 allow outgoing any generativelanguage.googleapis.com 443 tcp ai_endpoint critical | "
      "Google Gemini API",
      "lsr-004 allow outgoing any api.mistral.ai 443 tcp ai_endpoint critical | Mistral AI API",
      "lsr-005 allow outgoing any api.groq.com 443 tcp ai_endpoint critical | Groq inference API",
      "lsr-006 allow outgoing any api.cohere.com 443 tcp ai_endpoint critical | Cohere API",
      "lsr-007 allow outgoing any localhost 11434,1234,8080 tcp ai_endpoint critical | Local model "
      "servers (Ollama 11434, LM Studio 1234, fallback 8080)",
      "lsr-008 allow outgoing any update.microsoft.com 443 tcp update recommended | Windows Update",
      "lsr-009 allow outgoing any download.windowsupdate.com 443 tcp update recommended | Windows "
      "Update CDN",
      "lsr-010 allow outgoing any swscan.apple.com 443 tcp update recommended | macOS Software "
      "Update",
      "lsr-011 allow outgoing any swdist.apple.com 443 tcp update recommended | macOS Software "
      "Distribution",
      "lsr-012 deny outgoing any telemetry.microsoft.com any any telemetry recommended | Microsoft "
      "Telemetry",
      "lsr-013 deny outgoing any vortex.data.microsoft.com any any telemetry recommended | "
      "Microsoft diagnostics pipeline",
      "lsr-014 deny outgoing any settings-win.data.microsoft.com any any telemetry recommended | "
      "Windows settings telemetry",
      "lsr-015 deny outgoing any watson.telemetry.microsoft.com any any telemetry recommended | "
      "Watson crash analytics",
      "lsr-016 deny outgoing any metrics.apple.com any any telemetry recommended | Apple metrics "
      "collection",
      "lsr-017 deny outgoing any xp.apple.com any any telemetry recommended | Apple experience "
      "telemetry",
      "lsr-018 deny outgoing any www.google-analytics.com any any telemetry recommended | Google "
      "Analytics tracking",
      "lsr-019 deny outgoing any firebaselogging-pa.googleapis.com any any telemetry recommended | "
      "Firebase telemetry",
  };
  for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(line(rules[i]), expected[i]);
  // The named services' hosts are the registry's rows.
  const std::size_t rows[] = {1, 2, 3, 4, 5, 6, 0, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22};
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Rows are counted from 1, and 0 marks the localhost rule, which has no row in the registry.
    // For example index 7 has row 9, so lsr-008 must use the host of kKnownDomains[8].
    if (rows[i] != 0) {
      EXPECT_EQ(rules[i].remote_host, kKnownDomains[rows[i] - 1].host);
    }
  }
}

TEST(LittleSnitchRules, OneDenyRulePerUnrecognisedAddressFromItsFirstConnection) {
  auto rules = little_snitch_rules_for({
      to("198.51.100.7", 8443, "node.exe"),
      to("0.0.0.0", 0, "svchost.exe"),
      to("127.0.0.1", 5000, "python.exe"),
      to("::1", 5000, "python.exe"),
      to("198.51.100.7", 443, "curl.exe", "UDP"),
      to("eu.api.openai.com", 443, "app.exe"),
      to("telemetry.microsoft.com", 443, "app.exe"),
      to("::", 0, "System", "UDP"),
      to("*", 0, "System"),
  });
  ASSERT_EQ(rules.size(), kBuiltinRuleCount + 3);
  // Index 19 is rule 020 because numbering starts at 1. The process, port and protocol are those
  // of the first connection, node.exe on 8443 over TCP; the later one from curl.exe on 443 over
  // UDP leaves no trace.
  EXPECT_EQ(line(rules[19]),
            "lsr-020 deny outgoing node.exe 198.51.100.7 8443 tcp uncategorized "
            "optional | Unknown destination seen from node.exe " +
                kDash + " review before allowing");
  EXPECT_EQ(line(rules[20]),
            "lsr-021 deny outgoing System :: 0 udp uncategorized optional | "
            "Unknown destination seen from System " +
                kDash + " review before allowing");
  EXPECT_EQ(rules[21].remote_host, "*") << "only the three local addresses are passed over";
}

TEST(LittleSnitchRules, NumbersGoOnPastNineHundredNinetyNine) {
  std::vector<NetworkConnection> connections;
  // With 19 built-in rules this adds 981 connections and makes exactly 1000 rules. Each address
  // must be different, since repeats would be merged: the last index, 980, gives 10.3.212.1.
  for (int i = 0; i < 1000 - static_cast<int>(kBuiltinRuleCount); ++i)
    connections.push_back(
        to("10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1", 80, "app.exe"));
  auto rules = little_snitch_rules_for(connections);
  ASSERT_EQ(rules.size(), 1000u);
  // Numbers are padded to at least three digits and never cut, so index 98 gives 099 and index 999
  // gives 1000.
  EXPECT_EQ(rules[98].id, "lsr-099");
  EXPECT_EQ(rules[998].id, "lsr-999");
  EXPECT_EQ(rules[999].id, "lsr-1000");
  EXPECT_EQ(little_snitch_rule_id(12345), "lsr-12345");
}

// The stored document is compared byte for byte, so even a changed line ending or space in the
// fixture fails the test.
std::string golden_document() {
  return test::read_file(test::fixtures_dir() / "little_snitch" /
                         "rule-group.json");
}

TEST(LittleSnitchExport, WritesTheRuleGroupDocumentByteForByte) {
  // The process name is split after \x9c because a hex escape takes in every hex digit that
  // follows, and the "b" and "e" of "bersicht" are hex digits. The name also checks how non-ASCII
  // text is written, and the second address how IPv6 is.
  auto rules = little_snitch_rules_for({to("198.51.100.7", 8443, "node.exe"), to("2001:db8::7", 0,
                                                                                 "\xC3\x9c"
                                                                                 "bersicht.exe",
                                                                                 "UDP")});
  // The time is passed in as text and returned unchanged in created_at, so this test needs no
  // fixed clock.
  auto profile = little_snitch_profile(rules, "2026-03-01T10:11:12+00:00");
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->rules_json, golden_document());
  // The 19 built-in rules plus one for each of the two unknown addresses.
  EXPECT_EQ(profile->rule_count, 21u);
  EXPECT_EQ(profile->name, "Halvorix Recommended Rules");
  EXPECT_EQ(profile->description,
            "Import this file into Little Snitch as a Rule Group to enforce Halvorix recommended "
            "network policies.");
  EXPECT_EQ(profile->created_at, "2026-03-01T10:11:12+00:00");
}

TEST(LittleSnitchExport, WritesAnyActionButAllowAsDeny) {
  // The capital "A" is the point: the action is matched exactly, so "Allow" is not "allow".
  // Anything unexpected falls on the blocking side instead of opening a connection.
  LittleSnitchRule odd{"lsr-001", "Allow", "outgoing", "any", "h", "1", "tcp", "n", "c", "p"};
  LittleSnitchRule allowed = odd;
  allowed.action = "allow";
  auto document = rule_group_document({odd, allowed});
  ASSERT_TRUE(document);
  auto parsed = ipc::parse_strict(*document);
  ASSERT_TRUE(parsed);
  // The rules stay in the order they were passed in, so the two can be told apart by index
  // although they differ only in their action.
  EXPECT_EQ((*parsed)["rules"][0]["action"], "deny");
  EXPECT_EQ((*parsed)["rules"][1]["action"], "allow");
  // The id serves the program's own listing and is not part of the exported rule.
  EXPECT_FALSE((*parsed)["rules"][0].contains("id"));
}

TEST(LittleSnitchStatusRecord, SaysTheIntegrationIsMacOsOnly) {
  auto status = ipc::encode(get_little_snitch_status());
  // The dumped text is compared, not the parsed value, so the order of the fields counts as well,
  // and a missing path must appear as null instead of being left out.
  EXPECT_EQ(status.dump(),
            "{\"supported\":false,\"installed\":false,\"app_path\":null,"
            "\"docs_url\":\"https://www.obdev.at/products/littlesnitch/index.html\","
            "\"status_message\":\"Little Snitch integration is macOS-only.\"}");
}

class LittleSnitchLive : public NetworkTest {
 protected:
  // Exporting reads the clock for created_at, so it is pinned here. The quarter second is there to
  // show how a fraction is written.
  test::ScopedFake<test::FixedClock> clock_{*platform::parse_rfc3339("2026-03-01T10:11:12.25Z")};
};

TEST_F(LittleSnitchLive, WithoutNetstatOnlyTheBuiltInRulesAreExported) {
  test::ScopedFake<test::FakeToolRunner> tools;
  // When netstat cannot start, the connection list counts as empty: both the listing and the
  // export still succeed with the built-in rules.
  tools->fail("netstat", {"-ano"}, platform::ToolFailure::CannotStart);
  auto rules = get_little_snitch_rules();
  ASSERT_EQ(rules.size(), 19u);
  EXPECT_EQ(rules.front().id, "lsr-001");
  EXPECT_EQ(rules.back().id, "lsr-019");
  auto profile = export_little_snitch_profile();
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->rule_count, 19u);
  // The fraction .25 is written with three digits, and the zone as +00:00 instead of Z.
  EXPECT_EQ(profile->created_at, "2026-03-01T10:11:12.250+00:00");
  // One run belongs to get_little_snitch_rules and one to the export, which gathers the
  // connections again. The exported rules can therefore differ from a list fetched a moment
  // earlier.
  EXPECT_EQ(tools->count("netstat", {"-ano"}), 2u) << "each listing runs netstat afresh";
}

TEST_F(LittleSnitchLive, TwoConnectionsToAnUnknownAddressGiveOneRuleWithThisProcess) {
  test::TempFolder state;
  std::ostringstream notes;
  platform::emulated_windows::install_emulated_windows_host(state.path(), notes);
  // A failed ASSERT returns from the test at once, so the tool runner is reset in a destructor.
  // Declared after the folder and the stream, it runs before either of them is destroyed.
  struct Restore {
    ~Restore() { platform::set_tool_runner(nullptr); }
  } restore;

  auto listener = test::listen_tcp("127.0.0.2");
  ASSERT_TRUE(listener.open());
  auto first = test::connect_tcp("127.0.0.2", listener.local_port());
  auto second = test::connect_tcp("127.0.0.2", listener.local_port());
  // All three sockets stay open until the test ends, because the listing has to find the
  // connections while they are live.
  ASSERT_TRUE(first.open() && second.open());

  std::string name;
  // The expected process name is looked up by this process's own id, so the test does not depend
  // on what its binary is called.
  for (const auto& p : platform::system_info_reader().processes())
    if (p.pid == static_cast<std::uint32_t>(::getpid())) name = p.name;
  auto rules = get_little_snitch_rules();
  ASSERT_GE(rules.size(), 20u);
  EXPECT_EQ(rules[19].id, "lsr-020");
  std::vector<LittleSnitchRule> ours;
  // Other programs on the machine may have connections of their own and so add rules, so the test
  // picks out its address instead of relying on a position or an exact total.
  for (const auto& rule : rules)
    if (rule.remote_host == "127.0.0.2") ours.push_back(rule);
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(ours[0].action, "deny");
  EXPECT_EQ(ours[0].process, name);
  // Both connections go to the listener's port, so this value holds whichever of them was listed
  // first.
  EXPECT_EQ(ours[0].ports, std::to_string(listener.local_port()));
  EXPECT_EQ(ours[0].protocol, "tcp");
  EXPECT_EQ(ours[0].notes,
            "Unknown destination seen from " + name + " " + kDash + " review before allowing");
  EXPECT_EQ(ours[0].category, "uncategorized");
  EXPECT_EQ(ours[0].priority, "optional");
}

}  // namespace
}  // namespace hx::network
