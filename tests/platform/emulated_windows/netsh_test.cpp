// The emulated netsh: every form the product runs, against golden outputs written from Windows's
// own (CRLF, labels padded to column 38), and the firewall state those forms read and change.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/emulated_windows/tool_cases.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace ew = platform::emulated_windows;
using Words = std::vector<std::string>;

// The shipped emulator of that name.
std::unique_ptr<ew::EmulatedTool> shipped(std::string_view name) {
  // Taking each entry by non-const reference lets the matching pointer be moved out, so the caller
  // owns the tool outright. Names are compared exactly, so "Netsh" would not be found.
  for (auto& tool : ew::builtin_tools()) {
    if (tool->name() == name) return std::move(tool);
  }
  // ADD_FAILURE marks the test as failed but keeps going, which is needed here because a fatal
  // ASSERT can only be used in a function returning void.
  ADD_FAILURE() << name << " is not shipped";
  return nullptr;
}

// A setup step for the last column of a case: it edits the state document so that the command
// finds itself running with administrator rights. Rows without it show what an ordinary user gets.
void elevated(ew::StateDocument& d) {
  d["elevated"] = true;
}

// Replaces the whole firewall area, so no seeded rules remain beside the three profiles. Only
// Domain is off, and it is also the current profile.
void domain_off(ew::StateDocument& d) {
  // What the first run finds already there is kept: a firewall whose domain profile is off.
  d["firewall"] = {{"profiles", {{"Domain", false}, {"Private", true}, {"Public", true}}},
                   {"current_profile", "Domain"},
                   {"rules", ew::StateDocument::array()}};
}

// Each search restarts one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa". Matching is case-sensitive, which is why some callers pass the text
// through lower() first.
std::size_t occurrences(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// One state file through a series of runs, as the program and its service share it.
class NetshSession : public ::testing::Test {
 protected:
  // Runs one command against the shared state and checks two things for each run, refused ones
  // included: the tool itself did not fail, and nothing went to standard error. A failed run gives
  // a default output, so the calling test continues and its own expectations fail in turn. A
  // non-zero exit code is not a failure here; callers check it themselves.
  platform::ToolOutput run(Words args) {
    auto result = netsh_->run({"netsh", std::move(args)}, state_);
    EXPECT_TRUE(result) << (result ? "" : result.error().message);
    if (!result) return {};
    EXPECT_EQ(result->stderr_text, "") << "netsh writes its complaints to standard output";
    return *result;
  }
  std::string out(Words args) { return run(std::move(args)).stdout_text; }
  // Counts rules by their "Rule Name:" label rather than parsing the listing. A filter that
  // matches nothing therefore gives 0, whatever message is printed instead.
  std::size_t listed(Words args) { return occurrences(out(std::move(args)), "Rule Name:"); }
  // A fatal failure in a helper returns only from the helper, so the test would go on without
  // elevation and fail at its first change.
  void elevate() { ASSERT_TRUE(state_.set_elevated(true)); }

  // The order of these members matters: the state file lies in the folder, so the folder must be
  // built first, and it is destroyed last, after the state that uses it.
  TempFolder folder_;
  ew::EmulatedState state_{ew::state_file_in(folder_.path())};
  std::unique_ptr<ew::EmulatedTool> netsh_ = shipped("netsh");
};

const Words kAllRules = {"advfirewall", "firewall", "show", "rule", "name=all"};
// The same listing narrowed by status. The tests compare its count with that of kAllRules to tell
// disabled rules from deleted ones.
const Words kEnabledRules = {"advfirewall", "firewall", "show",
                             "rule",        "name=all", "status=enabled"};

// Reading needs no elevation. Each kind of change is tried first without it, giving the elevation
// message and exit code 1, and then with the elevated setup. Bad command lines fall into two
// groups: a missing part, such as add with only a name, gets the usage text, while a complete line
// with an unacceptable value gets a "not valid" text. The second group includes combinations that
// are wrong only together, such as localport=23 with protocol=any, and a name given twice.
TEST(EmulatedNetsh, AnswersEachFormAsWindowsPrintsIt) {
  auto netsh = shipped("netsh");
  // Keywords, option names and rule names match in any letter case, and extra filters must all
  // hold: mDNS (UDP-In) is found with dir=IN but not with status=disabled. Finding nothing counts
  // as failure for show, set and delete alike, so those rows expect exit code 1 even when
  // elevated.
  expect_tool_cases(
      *netsh,
      {
          {{"advfirewall", "show", "allprofiles", "state"}, "allprofiles-state.txt"},
          {{"ADVFIREWALL", "Show", "AllProfiles", "STATE"}, "allprofiles-state.txt"},
          {{"advfirewall", "show", "allprofiles"}, "allprofiles.txt"},
          {{"advfirewall", "show", "currentprofile"}, "currentprofile.txt"},
          {{"advfirewall", "show", "currentprofile", "state"}, "currentprofile-state.txt"},
          {{"advfirewall", "show", "allprofiles", "state"},
           "allprofiles-domain-off.txt",
           0,
           domain_off},
          {{"advfirewall", "firewall", "show", "rule", "name=mDNS (UDP-In)"}, "rule-mdns.txt"},
          {{"advfirewall", "firewall", "show", "rule", "NAME=mdns (udp-in)", "dir=IN"},
           "rule-mdns.txt"},
          {{"advfirewall", "firewall", "show", "rule", "name=nothing"}, "no-rules-match.txt", 1},
          {{"advfirewall", "firewall", "show", "rule", "name=mDNS (UDP-In)", "status=disabled"},
           "no-rules-match.txt",
           1},
          {{"advfirewall", "set", "allprofiles", "state", "off"}, "requires-elevation.txt", 1},
          {{"advfirewall", "firewall", "add", "rule", "name=x", "dir=in", "action=allow"},
           "requires-elevation.txt",
           1},
          {{"advfirewall", "firewall", "delete", "rule", "name=all"}, "requires-elevation.txt", 1},
          {{"advfirewall", "firewall", "set", "rule", "name=all", "new", "enable=no"},
           "requires-elevation.txt",
           1},
          {{"advfirewall", "set", "allprofiles", "state", "off"}, "ok.txt", 0, elevated},
          {{"advfirewall", "set", "currentprofile", "state", "on"}, "ok.txt", 0, elevated},
          {{"advfirewall", "firewall", "add", "rule", "name=x", "dir=in", "action=allow"},
           "ok.txt",
           0,
           elevated},
          {{"advfirewall", "firewall", "set", "rule", "name=mDNS (UDP-In)", "new", "enable=no"},
           "updated-two.txt",
           0,
           elevated},
          {{"advfirewall", "firewall", "delete", "rule", "name=mDNS (UDP-In)"},
           "deleted-two.txt",
           0,
           elevated},
          {{"advfirewall", "firewall", "delete", "rule", "name=nothing"},
           "no-rules-deleted.txt",
           1,
           elevated},
          {{"advfirewall", "firewall", "set", "rule", "name=nothing", "new", "enable=yes"},
           "no-rules-updated.txt",
           1,
           elevated},
          {{"advfirewall", "firewall", "add", "rule", "name=x", "dir=sideways", "action=allow"},
           "add-not-valid.txt",
           1,
           elevated},
          {{"advfirewall", "firewall", "add", "rule", "name=x", "dir=in", "action=allow",
            "protocol=any", "localport=23"},
           "add-not-valid.txt",
           1,
           elevated},
          {{"advfirewall", "firewall", "add", "rule", "name=x", "dir=in", "action=allow",
            "remoteip=not-an-address"},
           "add-not-valid.txt",
           1,
           elevated},
          {{"advfirewall", "firewall", "add", "rule", "name=", "dir=in", "action=allow"},
           "add-not-valid.txt",
           1,
           elevated},
          {{"advfirewall", "firewall", "add", "rule", "name=x", "name=y", "dir=in", "action=allow"},
           "add-not-valid.txt",
           1,
           elevated},
          {{"advfirewall", "firewall", "add", "rule", "name=x"}, "add-usage.txt", 1, elevated},
          {{"advfirewall", "firewall", "show", "rule"}, "show-usage.txt", 1},
          {{"advfirewall", "firewall", "delete", "rule"}, "delete-usage.txt", 1, elevated},
          {{"advfirewall", "firewall", "set", "rule", "name=x"}, "set-usage.txt", 1, elevated},
          {{"advfirewall", "firewall", "set", "rule", "name=x", "new", "enable=maybe"},
           "set-not-valid.txt",
           1,
           elevated},
          {{"advfirewall", "set", "allprofiles", "state", "maybe"},
           "state-not-valid.txt",
           1,
           elevated},
          {{"advfirewall", "reset"}, "command-not-found.txt", 1},
      });
}

TEST_F(NetshSession, StartsWithAFreshInstallationsRulesSomeOfThemDisabled) {
  // The counts come from the listing itself, so the test does not have to follow changes in the
  // seeded rule set.
  const std::size_t all = listed(kAllRules);
  const std::size_t enabled = listed(kEnabledRules);
  // A floor rather than an exact number: the seeded set may grow without breaking the test. The
  // next check then requires at least one disabled rule.
  EXPECT_GT(enabled, 50u);
  EXPECT_GT(all, enabled);
  // The two status filters must split the rules with no overlap and no gap. With 60 rules of which
  // 52 are enabled, exactly 8 must be listed as disabled.
  EXPECT_EQ(listed({"advfirewall", "firewall", "show", "rule", "name=all", "status=disabled"}),
            all - enabled);
  // No rule text holds what the product refuses to pass on.
  const std::string listing = out(kAllRules);
  EXPECT_EQ(listing.find('"'), std::string::npos);
  // Runs the listing a second time and compares the whole text, so a change of order between runs
  // fails even when the same rules are present.
  EXPECT_EQ(out(kAllRules), listing) << "the order is stable";
}

TEST_F(NetshSession, KeepsItsStateAcrossRunsAndChangesOnlyWhenElevated) {
  // Taken before any change, as the base for the counts below. This run also comes before the
  // snapshot, so anything a first run might write is already in it.
  const std::size_t all = listed(kAllRules);
  const auto before = state_.read();
  ASSERT_TRUE(before);
  EXPECT_EQ(run({"advfirewall", "set", "allprofiles", "state", "off"}).exit_code, 1);
  EXPECT_EQ(run({"advfirewall", "firewall", "delete", "rule", "name=all"}).exit_code, 1);
  const auto after = state_.read();
  ASSERT_TRUE(after);
  // Compares whole documents, not just rule counts, so a refused command that altered a profile or
  // any other area would be caught.
  EXPECT_EQ(*after, *before) << "a refused change changes nothing";

  elevate();
  EXPECT_EQ(run({"advfirewall", "set", "allprofiles", "state", "off"}).exit_code, 0);
  // One OFF for each of the three profiles. Turning the private profile back on must bring it to
  // 2, which shows that a single profile can be changed without touching the others.
  EXPECT_EQ(occurrences(out({"advfirewall", "show", "allprofiles", "state"}), "OFF"), 3u);
  EXPECT_EQ(run({"advfirewall", "set", "privateprofile", "state", "on"}).exit_code, 0);
  EXPECT_EQ(occurrences(out({"advfirewall", "show", "allprofiles", "state"}), "OFF"), 2u);

  // A name with blanks arrives as one word; names match in any letter case.
  EXPECT_EQ(run({"advfirewall", "firewall", "add", "rule", "name=Block Telnet", "dir=in",
                 "action=block", "protocol=TCP", "localport=23"})
                .exit_code,
            0);
  EXPECT_EQ(listed(kAllRules), all + 1);
  EXPECT_EQ(run({"advfirewall", "firewall", "set", "rule", "name=block telnet", "new", "enable=no"})
                .exit_code,
            0);
  // Disabling is checked from both sides: the rule no longer appears among the enabled ones, yet
  // the total below is still one above the start, so it was switched off and not removed.
  EXPECT_EQ(
      listed({"advfirewall", "firewall", "show", "rule", "name=Block Telnet", "status=enabled"}),
      0u);
  EXPECT_EQ(listed(kAllRules), all + 1);

  // A new session on the same file finds the same state.
  auto other = shipped("netsh");
  // The second tool object shares nothing with netsh_ except state_, so a correct answer proves
  // that the rule lives in the state and not in the tool.
  auto seen = other->run(
      {"netsh", {"advfirewall", "firewall", "show", "rule", "name=Block Telnet"}}, state_);
  ASSERT_TRUE(seen);
  EXPECT_NE(seen->stdout_text.find("Enabled:                              No\r\n"),
            std::string::npos);
}

TEST_F(NetshSession, TheNameAllMeansEveryRule) {
  elevate();
  // Counted before the update, since the messages below must report exactly this number. A golden
  // file could not hold it without being tied to the size of the seeded set.
  const std::size_t all = listed(kAllRules);
  const std::string updated =
      out({"advfirewall", "firewall", "set", "rule", "name=ALL", "new", "enable=no"});
  EXPECT_EQ(updated, "\r\nUpdated " + std::to_string(all) + " rule(s).\r\nOk.\r\n\r\n");
  // With each rule disabled the enabled filter matches nothing, which is exit code 1. The delete
  // that follows must still report the full count, because name=all covers disabled rules too.
  EXPECT_EQ(run(kEnabledRules).exit_code, 1);
  const std::string deleted = out({"advfirewall", "firewall", "delete", "rule", "name=all"});
  EXPECT_EQ(deleted, "\r\nDeleted " + std::to_string(all) + " rule(s).\r\nOk.\r\n\r\n");
  EXPECT_EQ(out(kAllRules), golden_output("netsh", "no-rules-match.txt"));
}

TEST_F(NetshSession, ShowsAddedRulesWithTheirValuesAsWindowsWritesThem) {
  elevate();
  // Each rule exercises different values. The first mixes a single address, a keyword, a subnet
  // and an IPv6 address in one list. The second has no port, as protocol=any allows none. The
  // third carries an ICMP type and code, starts disabled and applies to two of the three profiles.
  const Words adds[] = {
      {"advfirewall", "firewall", "add", "rule", "name=Block Telnet", "dir=in", "action=Block",
       "protocol=TCP", "localport=23", "remoteip=10.0.0.1,LocalSubnet,10.1.0.0/16,fe80::1"},
      {"advfirewall", "firewall", "add", "rule", "name=Halvorix_Block_203.0.113.9", "dir=out",
       "action=block", "remoteip=203.0.113.9", "protocol=any"},
      {"advfirewall", "firewall", "add", "rule", "name=Ping", "dir=in", "action=allow",
       "protocol=icmpv4:8,any", "enable=no", "profile=private,domain"},
  };
  // The fifth word, add[4], is the name= argument, so a failure says which rule was refused.
  for (const Words& add : adds) EXPECT_EQ(run(add).exit_code, 0) << add[4];
  EXPECT_EQ(out({"advfirewall", "firewall", "show", "rule", "name=Block Telnet"}),
            golden_output("netsh", "rule-added.txt"));
  EXPECT_EQ(out({"advfirewall", "firewall", "show", "rule", "name=Halvorix_Block_203.0.113.9"}),
            golden_output("netsh", "rule-playbook.txt"));
  EXPECT_EQ(out({"advfirewall", "firewall", "show", "rule", "name=ping"}),
            golden_output("netsh", "rule-icmp.txt"));
}

// The configuration check reads "off" in the current profile's state, and the compliance audit
// reads "state", 33 blanks and "on" after each profile's heading: no other line may hold those
// words or a profile's name.
TEST_F(NetshSession, TheStateColumnReadsAsTheOtherChecksReadIt) {
  // The word "state" is 5 characters long, so 33 blanks put the value at column 38. The text is
  // lower-cased before the search, so the pattern is written in lower case as well.
  const std::string state_on = "state" + std::string(33, ' ') + "on";
  const std::string all = lower(out({"advfirewall", "show", "allprofiles"}));
  // The two counts work as a pair: three well-formed state lines, and no fourth "state" anywhere,
  // not even inside a longer word.
  EXPECT_EQ(occurrences(all, state_on), 3u);
  EXPECT_EQ(occurrences(all, "state"), 3u);
  for (const char* profile : {"domain", "private", "public"})
    EXPECT_EQ(occurrences(all, profile), 1u) << profile;
  // A plain substring search over the full text, so any label containing these three letters would
  // fail it, not only a profile that is off.
  EXPECT_EQ(all.find("off"), std::string::npos);
  EXPECT_EQ(lower(out({"advfirewall", "show", "currentprofile", "state"})).find("off"),
            std::string::npos);

  elevate();
  EXPECT_EQ(run({"advfirewall", "set", "currentprofile", "state", "off"}).exit_code, 0);
  const std::string current = lower(out({"advfirewall", "show", "currentprofile", "state"}));
  EXPECT_NE(current.find("state" + std::string(33, ' ') + "off"), std::string::npos);
  // Only the current profile was turned off, so the number of "on" lines drops from 3 to 2.
  EXPECT_EQ(occurrences(lower(out({"advfirewall", "show", "allprofiles"})), state_on), 2u);
}

}  // namespace
}  // namespace hx::test
