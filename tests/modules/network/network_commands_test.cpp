// The six commands through the real dispatcher: their replies as the pages receive them.

#include <gtest/gtest.h>

#include "fakes/fake_system_info.h"
#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "modules/network/network_commands.h"
#include "modules/network/network_monitor.h"
#include "network_test_support.h"
#include "support/dispatch_harness.h"
#include "support/json_keys.h"

namespace hx::network {
namespace {

using test::keys_of;
using test::NetworkTest;

// Runs each command through a registry and dispatcher built anew for the test. registry_ is
// declared before harness_ because the harness is constructed from it. Both netstat forms and the
// machine's figures come from fakes, so the expected counts depend on the fixtures alone.
class NetworkCommands : public NetworkTest {
 protected:
  // The base SetUp clears the network state, so it has to run before the monitor is marked as
  // started; the other way round the reset would undo that mark.
  void SetUp() override {
    NetworkTest::SetUp();
    register_network_commands(registry_);
    // A launcher that does nothing still counts as a start, so a later get_network_stats finds the
    // monitor started and launches no second one.
    ensure_network_monitor_started([] {});  // its cycles would share the scripted tools
  }

  // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. After
  // a failed command the test goes on with whatever value the reply holds.
  ipc::Json success(const std::string& command) {
    auto reply = harness_.call(command);
    EXPECT_EQ(reply.outcome, ipc::Outcome::Success) << test::failure_text(reply);
    return reply.value;
  }

  ipc::Registry registry_;
  test::DispatchHarness harness_{registry_};
  test::ScopedFake<test::FakeToolRunner> tools_;
  test::ScopedSystemInfo machine_;
};

TEST_F(NetworkCommands, AnswerTheirRecordsWithTheirMembersInOrder) {
  tools_->on("netstat", {"-ano"}, test::netstat_fixture("windows-ano.txt"));
  tools_->on("netstat", {"-an"}, test::netstat_fixture("windows-an.txt"));
  auto connections = success("get_network_connections");
  // Fatal, since the next check indexes the first record.
  ASSERT_EQ(connections.size(), 13u);
  EXPECT_EQ(keys_of(connections[0]).size(), 12u) << "no host name: the member is left out";

  auto stats = success("get_network_stats");
  EXPECT_EQ(keys_of(stats),
            (std::vector<std::string>{"total_connections", "active_connections", "bytes_sent_total",
                                      "bytes_received_total", "bytes_sent_per_sec",
                                      "bytes_received_per_sec", "blocked_connections",
                                      "suspicious_connections", "emulated"}));
  // 11 is what count_connections finds in windows-an.txt. The connection list above has 13
  // records, so the two numbers are not meant to agree.
  EXPECT_EQ(stats["total_connections"], 11);
  EXPECT_EQ(stats["emulated"], false) << "a scripted powershell is no emulated host";

  auto rules = success("get_little_snitch_rules");
  // 19 rules are there even without netstat, as the next test shows; the connections add four
  // more, at indexes 19 to 22.
  ASSERT_EQ(rules.size(), 19u + 4u);
  EXPECT_EQ(keys_of(rules[0]),
            (std::vector<std::string>{"id", "action", "direction", "process", "remote_host",
                                      "ports", "protocol", "notes", "category", "priority"}));
  EXPECT_EQ(rules[19]["remote_host"], "52.230.222.68") << "in the order of the connections";
  EXPECT_EQ(rules[22]["remote_host"], "::");

  auto domains = success("get_little_snitch_domain_trust");
  EXPECT_EQ(keys_of(domains[0]),
            (std::vector<std::string>{"domain", "trust_level", "category", "first_seen",
                                      "connection_count", "notes"}));

  auto profile = success("export_little_snitch_profile");
  EXPECT_EQ(keys_of(profile), (std::vector<std::string>{"name", "description", "created_at",
                                                        "rules_json", "rule_count"}));
  // The profile holds the same 19 + 4 rules as the list above.
  EXPECT_EQ(profile["rule_count"], 23);

  EXPECT_EQ(success("get_little_snitch_status")["supported"], false);
}

// Both argument forms fail here, so no command can get rows from the other one. The two commands
// that report connections pass the error on, while the rules fall back to their fixed 19 and
// domain trust to an empty array.
TEST_F(NetworkCommands, ANetstatThatCannotStartFailsTheListsButNotTheRules) {
  tools_->fail("netstat", {"-ano"}, platform::ToolFailure::CannotStart, "gone");
  tools_->fail("netstat", {"-an"}, platform::ToolFailure::CannotStart, "gone");
  EXPECT_EQ(test::failure_text(harness_.call("get_network_connections")),
            "Failed to run netstat: gone");
  EXPECT_EQ(test::failure_text(harness_.call("get_network_stats")), "Failed to run netstat: gone");
  EXPECT_EQ(success("get_little_snitch_rules").size(), 19u);
  EXPECT_EQ(success("get_little_snitch_domain_trust"), ipc::Json::array());
}

}  // namespace
}  // namespace hx::network
