// The firewall's status read from netsh outputs written from Windows's own (English, other
// column widths, another language), and the switch of all profiles with its refusals.

#include <gtest/gtest.h>

#include "firewall_fixture.h"
#include "modules/network/firewall_status.h"

namespace hx::test {
namespace {

using ipc::Json;

// The status query runs these three netsh calls, and the tests script its answers by the exact
// argument list. The failure test below scripts them one at a time in this order, so changing an
// argument or the order of the steps means changing both places.
const Words kProfilesRun = {"advfirewall", "show", "allprofiles", "state"};
const Words kCurrentRun = {"advfirewall", "show", "currentprofile"};
const Words kCountRun = {"advfirewall", "firewall", "show", "rule", "name=all"};

TEST(FirewallStatusParsing, ReadsEachProfilesStateLine) {
  const struct {
    const char* fixture;
    // The trailing underscores are needed because private and public are C++ keywords.
    bool domain, private_, public_;
  } cases[] = {
      {"allprofiles-state-on.txt", true, true, true},
      {"allprofiles-state-off.txt", false, false, false},
      {"allprofiles-state-private-only.txt", false, true, false},
      {"allprofiles-state-wide.txt", true, false, true},
      {"allprofiles-state-german.txt", false, false, false},
      {"allprofiles-state-before-heading.txt", false, false, false},
  };
  for (const auto& c : cases) {
    const auto states = network::parse_profile_states(netsh_fixture(c.fixture));
    EXPECT_EQ(states.domain, c.domain) << c.fixture;
    EXPECT_EQ(states.private_, c.private_) << c.fixture;
    EXPECT_EQ(states.public_, c.public_) << c.fixture;
  }
  // Empty output is no error for the parser: it reads as a profile that is off.
  EXPECT_FALSE(network::parse_profile_states("").domain);
}

TEST(FirewallStatusParsing, NamesTheCurrentProfileDomainFirst) {
  const struct {
    const char* fixture;
    const char* profile;
  } cases[] = {
      {"currentprofile-public.txt", "Public"},  {"currentprofile-private.txt", "Private"},
      {"currentprofile-domain.txt", "Domain"},  {"currentprofile-two.txt", "Domain"},
      {"currentprofile-german.txt", "Unknown"},
  };
  // The fixture name is streamed into the failure message, since one loop covers every case and
  // the line number alone would not tell them apart.
  for (const auto& c : cases)
    EXPECT_EQ(network::parse_current_profile(netsh_fixture(c.fixture)), c.profile) << c.fixture;
  // Case does not matter when matching, and the answer carries the fixed spelling "Private" rather
  // than the capitals found in the text.
  EXPECT_EQ(network::parse_current_profile("PRIVATE and public"), "Private");
}

TEST(FirewallStatusParsing, CountsEveryRuleHeading) {
  EXPECT_EQ(network::count_listed_rules(netsh_fixture("rules-listing.txt")), 4u);
  EXPECT_EQ(network::count_listed_rules(netsh_fixture("rules-verbose.txt")), 2u);
  EXPECT_EQ(network::count_listed_rules(netsh_fixture("rules-german.txt")), 0u);
  // Three lines that differ in indent, value, line ending and letter case give 2, so a line that
  // merely resembles a heading is not enough to be counted.
  EXPECT_EQ(network::count_listed_rules("  Rule Name:\n\tRule Name: x\r\nrule name: y\n"), 2u);
}

using FirewallStatusCommand = ScriptedFirewall;

TEST_F(FirewallStatusCommand, AnswersTheProfilesTheCurrentProfileAndTheRuleCount) {
  // Only the private profile is on here, yet the record below says enabled is true: the overall
  // flag does not need all three profiles. The count of 4 is the one the parser test gets from the
  // same listing.
  on(kProfilesRun, netsh_fixture("allprofiles-state-private-only.txt"));
  on(kCurrentRun, netsh_fixture("currentprofile-private.txt"));
  on(kCountRun, netsh_fixture("rules-listing.txt"), 1);  // the exit code is not read
  EXPECT_EQ(success("get_firewall_status"),
            Json::parse(R"({"enabled": true, "profile": "Private", "inbound_blocked": 0,
              "outbound_blocked": 0, "active_rules": 4, "last_blocked": null,
              "domain_enabled": false, "private_enabled": true, "public_enabled": false,
              "emulated": false})"));
}

TEST_F(FirewallStatusCommand, OutputInAnotherLanguageReadsAsOffUnknownAndNoRules) {
  // Text the parsers do not recognise still gives a successful answer. Each field falls back to
  // its lowest value instead of the command failing, so a caller cannot tell this state from a
  // firewall that is really off.
  on(kProfilesRun, netsh_fixture("allprofiles-state-german.txt"));
  on(kCurrentRun, netsh_fixture("currentprofile-german.txt"));
  on(kCountRun, netsh_fixture("rules-german.txt"));
  const Json status = success("get_firewall_status");
  EXPECT_EQ(status["enabled"], false);
  EXPECT_EQ(status["profile"], "Unknown");
  EXPECT_EQ(status["active_rules"], 0);
}

TEST_F(FirewallStatusCommand, NamesTheStepWhoseNetshCannotStart) {
  const std::string error = "No such file or directory (os error 2)";
  // Nothing else is scripted yet, so the error must come from the first step. Each later block
  // answers the step before it and fails the next one.
  netsh().fail("netsh", kProfilesRun, platform::ToolFailure::CannotStart, error);
  EXPECT_EQ(failure("get_firewall_status"), "Failed to query firewall status: " + error);

  // Scripting the same arguments again replaces the failure set above, which lets the query get
  // one step further.
  on(kProfilesRun, netsh_fixture("allprofiles-state-on.txt"));
  netsh().fail("netsh", kCurrentRun, platform::ToolFailure::CannotStart, error);
  EXPECT_EQ(failure("get_firewall_status"), "Failed to query current profile: " + error);

  on(kCurrentRun, netsh_fixture("currentprofile-public.txt"));
  // A timeout is reported in the same form as a tool that cannot start: the step's prefix followed
  // by the runner's own text. Only the exit code of the count is ignored, not a failure to run it.
  netsh().fail("netsh", kCountRun, platform::ToolFailure::TimedOut, "timed out");
  EXPECT_EQ(failure("get_firewall_status"), "Failed to count rules: timed out");
}

TEST_F(FirewallStatusCommand, SwitchesAllProfilesAndReportsARefusalWithTheToolsErrorOutput) {
  on({"advfirewall", "set", "allprofiles", "state", "off"}, "Ok.\r\n\r\n");
  on({"advfirewall", "set", "allprofiles", "state", "on"}, "Ok.\r\n\r\n");
  // The answer is the state that was asked for, not netsh's "Ok." text, so switching off
  // successfully answers false.
  EXPECT_EQ(success("toggle_firewall", {{"enabled", false}}), false);
  EXPECT_EQ(success("toggle_firewall", {{"enabled", true}}), true);

  // Windows's netsh writes its refusal to standard output: the answer holds no cause then.
  on({"advfirewall", "set", "allprofiles", "state", "off"}, netsh_fixture("requires-elevation.txt"),
     1);
  // The refusal went to standard output with exit code 1, so the note follows the prefix directly
  // with no cause between them.
  EXPECT_EQ(failure("toggle_firewall", {{"enabled", false}}),
            "Failed to toggle firewall: " + kAdministratorNote);
  // Here the cause is on the error output, so it appears between the prefix and the note.
  on({"advfirewall", "set", "allprofiles", "state", "on"}, "", 1, "Access is denied.");
  EXPECT_EQ(failure("toggle_firewall", {{"enabled", true}}),
            "Failed to toggle firewall: Access is denied." + kAdministratorNote);

  // When netsh never ran there was no refusal, so the administrator note is left out and only the
  // runner's text is given.
  netsh().fail("netsh", {"advfirewall", "set", "allprofiles", "state", "on"},
               platform::ToolFailure::CannotStart, "gone");
  EXPECT_EQ(failure("toggle_firewall", {{"enabled", true}}), "Failed to toggle firewall: gone");
  // A string is not converted to a boolean. The message is about the argument and lacks the
  // "Failed to toggle" prefix, although the scripted netsh failure is still in place.
  EXPECT_EQ(failure("toggle_firewall", {{"enabled", "yes"}}),
            "invalid args `enabled` for command `toggle_firewall`: invalid type: string \"yes\", "
            "expected a boolean");
}

using EmulatedFirewallStatus = EmulatedFirewall;

TEST_F(EmulatedFirewallStatus, SwitchesTheEmulatedFirewallOnlyWhenElevated) {
  // This snapshot is compared whole after the refused switch, which proves that a refusal changes
  // no field at all.
  const Json fresh = success("get_firewall_status");
  EXPECT_EQ(fresh["enabled"], true);
  EXPECT_EQ(fresh["profile"], "Public");
  // A lower bound is enough here, so the emulated rule set can grow without breaking the test.
  EXPECT_GT(fresh["active_rules"].get<int>(), 50);
  EXPECT_EQ(fresh["emulated"], true) << "the emulated host's rules filter nothing here";
  EXPECT_EQ(failure("toggle_firewall", {{"enabled", false}}),
            "Failed to toggle firewall: " + kAdministratorNote);
  EXPECT_EQ(success("get_firewall_status"), fresh);

  elevate();
  EXPECT_EQ(success("toggle_firewall", {{"enabled", false}}), false);
  const Json off = success("get_firewall_status");
  // One switch must reach all three profiles as well as the overall flag, so each is checked by
  // name.
  for (const char* flag : {"enabled", "domain_enabled", "private_enabled", "public_enabled"})
    EXPECT_EQ(off[flag], false) << flag;
}

TEST_F(EmulatedFirewallStatus, ANetshThatCannotStartIsNamed) {
  // The emulated host words error 2 as Windows does, while the scripted test above uses the POSIX
  // text. Both pass unchanged behind the same prefix.
  ASSERT_TRUE(state().set_unstartable("netsh", true));
  EXPECT_EQ(failure("get_firewall_status"),
            "Failed to query firewall status: The system cannot find the file specified. (os "
            "error 2)");
}

}  // namespace
}  // namespace hx::test
