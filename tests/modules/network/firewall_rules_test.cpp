// The rule listing read from netsh outputs written from Windows's own, and adding, removing and
// switching rules: the words netsh receives, the refusals that run no tool, and the rule cache.

#include <gtest/gtest.h>

#include "fakes/fixed_clock.h"
#include "firewall_fixture.h"
#include "modules/network/firewall_rule_cache.h"
#include "modules/network/firewall_rule_changes.h"
#include "modules/network/firewall_rule_listing.h"
#include "platform/time_text.h"
#include "support/process_resets.h"
#include "support/text_pattern.h"

namespace hx::test {
namespace {

using ipc::Json;
using network::FirewallRule;

// The answer for an id the cache does not hold, whether its rule was already removed, was only
// listed, or was added before a restart.
const std::string kNotCached = "Rule not found in cache. Please provide the rule name.";

// The parser takes the time as an argument, so these tests need no clock.
std::vector<FirewallRule> listing(const std::string& output) {
  return network::parse_rule_listing(output, "2026-01-02T03:04:05+00:00");
}

// Builds the least text that reads as rules. Numbering from 1 makes the last name equal the number
// of rules kept.
std::string rule_headings(int count) {
  std::string text = "\r\n";
  for (int i = 1; i <= count; ++i)
    text += "Rule Name:                            rule " + std::to_string(i) +
            "\r\n-------\r\nEnabled:                              Yes\r\n\r\n";
  return text;
}

TEST(FirewallRuleListing, ReadsEachRuleAfterItsHeadingAndNothingBefore) {
  const auto rules = listing(netsh_fixture("rules-listing.txt"));
  ASSERT_EQ(rules.size(), 4u);
  using Opt = std::optional<std::string>;
  // An empty optional stands for netsh's "Any", which the parser turns into no value. Directions,
  // actions and protocol names come out in lower case, as in "outbound" and "icmpv6", while a
  // protocol given by number, like 47, stays a number.
  const struct {
    const char* name;
    bool enabled;
    const char* direction;
    const char* action;
    const char* protocol;
    Opt local_port, remote_port, remote_address;
  } expected[] = {
      {"Core Networking - DNS (UDP-Out)", true, "outbound", "allow", "udp", {}, "53", {}},
      {"Block Telnet", true, "inbound", "block", "tcp", "23", {}, "10.0.0.0/8,LocalSubnet"},
      // "any" in lower case is a value; only netsh's own "Any" means no limit.
      {"Hand-written any", false, "inbound", "block", "47", {}, {}, "any"},
      {"Core Networking - Packet Too Big (ICMPv6-In)",
       true,
       "inbound",
       "allow",
       "icmpv6",
       {},
       {},
       {}},
  };
  for (std::size_t i = 0; i < rules.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(rules[i].name, expected[i].name);
    EXPECT_EQ(rules[i].enabled, expected[i].enabled);
    EXPECT_EQ(rules[i].direction, expected[i].direction);
    EXPECT_EQ(rules[i].action, expected[i].action);
    EXPECT_EQ(rules[i].protocol, expected[i].protocol);
    EXPECT_EQ(rules[i].local_port, expected[i].local_port);
    EXPECT_EQ(rules[i].remote_port, expected[i].remote_port);
    EXPECT_EQ(rules[i].remote_address, expected[i].remote_address);
    // The plain listing prints neither program nor description, so the one is unset and the other
    // empty.
    EXPECT_EQ(rules[i].application, std::nullopt);
    EXPECT_EQ(rules[i].description, "");
    EXPECT_TRUE(test::matches_pattern(rules[i].id, test::kUuidV4Pattern)) << rules[i].id;
    EXPECT_EQ(rules[i].created_at, "2026-01-02T03:04:05+00:00");
  }
  // Parsing the same text twice gives different ids, so an id from one listing cannot be used to
  // find the rule in another.
  EXPECT_NE(rules[0].id, listing(netsh_fixture("rules-listing.txt"))[0].id)
      << "a new id at every listing";
}

// A program path has a colon of its own, so the value must run from the label's colon to the end
// of the line, spaces included.
TEST(FirewallRuleListing, ReadsTheDescriptionAndProgramOfTheVerboseForm) {
  const auto rules = listing(netsh_fixture("rules-verbose.txt"));
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].description, "Custom rule created via Halvorix");
  EXPECT_EQ(rules[0].application, "C:\\Windows\\System32\\tlntsvr.exe");
  EXPECT_EQ(rules[1].application,
            "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe");
}

// The cap keeps the first fifty rules: of 51 or 120 the last one listed is still "rule 50". Labels
// in another language are not recognised, which gives an empty list and no error.
TEST(FirewallRuleListing, StopsAtFiftyRulesAndReadsOtherLanguagesAsNone) {
  EXPECT_TRUE(listing(netsh_fixture("rules-german.txt")).empty());
  EXPECT_TRUE(listing("").empty());
  const struct {
    int rules;
    std::size_t listed;
  } cases[] = {{49, 49}, {50, 50}, {51, 50}, {120, 50}};
  for (const auto& c : cases) {
    const auto rules = listing(rule_headings(c.rules));
    ASSERT_EQ(rules.size(), c.listed) << c.rules;
    EXPECT_EQ(rules.back().name, "rule " + std::to_string(c.listed));
  }
}

// A heading starts a rule even with no name after it. A label repeated at the start of the line is
// stripped again, which leaves "twice". Labels are case-sensitive: "localport: 80" is ignored, or
// the port would be 80 and not unset. "Allow (Bypass)" counts as allow, and of two RemotePort
// lines the last wins.
TEST(FirewallRuleListing, TakesLabelsAtTheStartOfTheTrimmedLineOnly) {
  const auto rules = listing(
      "Rule Name:\r\n  Direction: Out\r\nRule Name:Rule Name:  twice \r\n\tProtocol: TCP\r\n"
      "Action: Allow (Bypass)\r\nLocalPort: Any\r\nlocalport: 80\r\nEnabled: yes\r\n"
      "Program: Any\r\nRemotePort: 1\r\nRemotePort: 2\r\n");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].name, "");
  EXPECT_EQ(rules[0].direction, "outbound");
  EXPECT_EQ(rules[1].name, "twice");
  EXPECT_EQ(rules[1].protocol, "tcp");
  EXPECT_EQ(rules[1].action, "allow");
  EXPECT_EQ(rules[1].local_port, std::nullopt);
  EXPECT_TRUE(rules[1].enabled);
  EXPECT_EQ(rules[1].application, std::nullopt);
  EXPECT_EQ(rules[1].remote_port, "2");
}

// The action is fixed to block; the optional fields and the description stay empty, so that each
// should leave its word out.
FirewallRule rule_of(std::string name, std::string direction, std::string protocol) {
  FirewallRule rule;
  rule.name = std::move(name);
  rule.direction = std::move(direction);
  rule.action = "block";
  rule.protocol = std::move(protocol);
  return rule;
}

// The direction is compared without regard to case, so "Inbound" and "INBOUND" both give dir=in,
// but the short "in" falls through to dir=out. The protocol is left out for "any" in lower case
// only; "Any" is passed on. Values with spaces stay one word and get no quotes, as the words go to
// the runner as a list.
TEST(FirewallRuleWords, PassesEachFieldAsOneWordInNetshsOrder) {
  FirewallRule full = rule_of("Block Telnet", "Inbound", "TCP");
  full.local_port = "23";
  full.remote_port = "1024-65535";
  full.remote_address = "10.0.0.0/8";
  full.application = "C:\\Program Files\\App\\app.exe";
  full.description = "Custom rule created via Halvorix";
  FirewallRule off = rule_of("x", "in", "any");
  off.enabled = false;
  const struct {
    FirewallRule rule;
    Words words;
  } cases[] = {
      {full,
       {"advfirewall", "firewall", "add", "rule", "name=Block Telnet", "dir=in", "action=block",
        "protocol=TCP", "localport=23", "remoteport=1024-65535", "remoteip=10.0.0.0/8",
        "program=C:\\Program Files\\App\\app.exe", "description=Custom rule created via Halvorix",
        "enable=yes"}},
      {rule_of("x", "INBOUND", "Any"),
       {"advfirewall", "firewall", "add", "rule", "name=x", "dir=in", "action=block",
        "protocol=Any", "enable=yes"}},
      {off,
       {"advfirewall", "firewall", "add", "rule", "name=x", "dir=out", "action=block",
        "enable=no"}},
  };
  for (const auto& c : cases) EXPECT_EQ(network::add_rule_words(c.rule), c.words) << c.rule.name;
}

using FirewallRuleCommands = ScriptedFirewall;

// A rule as a caller sends it, with no id or creation time and with null for the fields it leaves
// unset.
Json telnet_rule() {
  return {{"name", "Block Telnet"}, {"enabled", true},
          {"direction", "Inbound"}, {"action", "Block"},
          {"protocol", "TCP"},      {"local_port", "23"},
          {"remote_port", nullptr}, {"remote_address", nullptr},
          {"application", nullptr}, {"description", "Custom rule created via Halvorix"}};
}

// Of the capitalised values only the direction is translated; action and protocol reach netsh as
// given. Null fields produce no word. Scripted runs are matched word for word, so this list has to
// follow the order add_rule_words uses.
const Words kTelnetAdd = {"advfirewall",
                          "firewall",
                          "add",
                          "rule",
                          "name=Block Telnet",
                          "dir=in",
                          "action=Block",
                          "protocol=TCP",
                          "localport=23",
                          "description=Custom rule created via Halvorix",
                          "enable=yes"};
const Words kTelnetDelete = {"advfirewall", "firewall", "delete", "rule", "name=Block Telnet"};

TEST_F(FirewallRuleCommands, AddsARuleUnderANewIdAndRemovesItByThatIdOnce) {
  ScopedFake<FixedClock> clock(platform::parse_rfc3339("2026-03-04T05:06:07.25Z").value());
  on(kTelnetAdd, "Ok.\r\n\r\n");
  on(kTelnetDelete, "\r\nDeleted 1 rule(s).\r\nOk.\r\n\r\n");
  Json given = telnet_rule();
  // An id and a time sent by the caller are replaced, so the ids in the cache are always the
  // program's own.
  given["id"] = "chosen-id";
  given["created_at"] = "yesterday";
  const Json added = success("add_firewall_rule", {{"rule", given}});
  EXPECT_TRUE(test::matches_pattern(added["id"].get<std::string>(), test::kUuidV4Pattern));
  EXPECT_EQ(added["created_at"], "2026-03-04T05:06:07.250+00:00");
  Json expected = telnet_rule();
  expected["id"] = added["id"];
  expected["created_at"] = added["created_at"];
  // Pins the order of the fields in the reply, which the comparison by key further down would not
  // notice.
  std::vector<std::string> keys;
  for (const auto& [key, value] : added.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "name", "enabled", "direction", "action", "protocol",
                                      "local_port", "remote_port", "remote_address", "application",
                                      "description", "created_at"}));
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(added[key], value) << key;

  EXPECT_EQ(success("remove_firewall_rule", {{"ruleId", added["id"]}}), true);
  // The first removal drops the id from the cache, so the second fails before netsh is reached and
  // the delete run is counted once.
  EXPECT_EQ(failure("remove_firewall_rule", {{"ruleId", added["id"]}}), kNotCached);
  EXPECT_EQ(netsh().count("netsh", kTelnetDelete), 1u);
}

// A rule without id and created_at is accepted, but other faults are caught while the arguments
// are read. Those texts begin with "invalid args" and name the argument, unlike the failures of
// the operation itself. The two long values are one byte over their limits.
TEST_F(FirewallRuleCommands, AnAddLeavingOutIdAndTimeSucceedsAndTheRecordReaderNamesFaults) {
  auto with = [](const char* field, Json value) {
    Json rule = telnet_rule();
    rule[field] = std::move(value);
    return rule;
  };
  on(kTelnetAdd, "Ok.\r\n\r\n");
  EXPECT_EQ(success("add_firewall_rule", {{"rule", telnet_rule()}})["name"], "Block Telnet");
  Json nameless = telnet_rule();
  nameless.erase("name");
  const struct {
    Json args;
    std::string failure;
  } cases[] = {
      {Json::object(),
       "invalid args `rule` for command `add_firewall_rule`: command add_firewall_rule missing "
       "required key rule"},
      {{{"rule", nameless}},
       "invalid args `rule` for command `add_firewall_rule`: missing field `name`"},
      {{{"rule", "Block Telnet"}},
       "invalid args `rule` for command `add_firewall_rule`: invalid type: string \"Block "
       "Telnet\", expected struct FirewallRule"},
      // netsh keeps what a rule says: its names up to 4,096 bytes, its description up to 65,536.
      {{{"rule", with("name", std::string(4097, 'n'))}},
       "invalid args `rule` for command `add_firewall_rule`: longer than 4096 bytes"},
      {{{"rule", with("description", std::string(65537, 'd'))}},
       "invalid args `rule` for command `add_firewall_rule`: longer than 65536 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure("add_firewall_rule", c.args), c.failure);
}

// Each addition keeps its rule for removal by id: the newest 10,000 are kept.
TEST(FirewallRuleCache, KeepsTheNewestTenThousandAddedRules) {
  // This test has no fixture to empty the cache, so it does so itself at both ends; leftovers
  // would shift which rule is dropped.
  network::reset_firewall_rule_cache();
  network::FirewallRule rule;
  // The bound is inclusive: ids 0 to 10,000 are 10,001 rules, one too many, so id-0 is dropped and
  // id-1 becomes the oldest.
  for (int n = 0; n <= 10'000; ++n) {
    rule.id = "id-" + std::to_string(n);
    rule.name = "rule " + std::to_string(n);
    network::remember_added_rule(rule);
  }
  EXPECT_EQ(network::added_rule_name("id-0"), std::nullopt) << "the oldest made room";
  EXPECT_EQ(network::added_rule_name("id-1"), "rule 1");
  EXPECT_EQ(network::added_rule_name("id-10000"), "rule 10000");
  // Forgetting id-1 leaves 9,999 rules, so id-10001 fits without pushing out id-2. If the
  // forgotten id still held its place, id-2 would be lost here.
  network::forget_added_rule("id-1");
  rule.id = "id-10001";
  network::remember_added_rule(rule);
  EXPECT_EQ(network::added_rule_name("id-2"), "rule 2") << "a forgotten rule is not counted";
  network::reset_firewall_rule_cache();
}

// These texts are refused because netsh would give them another meaning: "all" addresses every
// rule, a quote could end the value early, and a line break could forge a "Rule Name:" heading in
// a later listing.
TEST_F(FirewallRuleCommands, RefusesUnsafeRuleTextsBeforeAnyToolRuns) {
  auto with = [](const char* field, Json value) {
    Json rule = telnet_rule();
    rule[field] = std::move(value);
    return rule;
  };
  const std::string add = "Failed to add firewall rule: ";
  const std::string toggle = "Failed to toggle firewall rule: ";
  // Begins with the closing backtick; each case supplies the opening one with the field's name.
  const std::string quote_in = "` holds a double quote or a control character";
  // " ALL " shows that the name is trimmed and compared without case before the check. The control
  // characters include DEL and C2 85, the UTF-8 form of U+0085. "block\0" needs its length of 6,
  // since a plain C string would stop before the zero byte. A toggle reports the field as `name`
  // though its argument is called ruleName.
  const struct {
    std::string command;
    Json args;
    std::string failure;
  } cases[] = {
      {"add_firewall_rule", {{"rule", with("name", "")}}, add + "the field `name` is empty"},
      {"add_firewall_rule",
       {{"rule", with("name", " ALL ")}},
       add + "the field `name` is \"all\", which netsh takes for every rule"},
      {"add_firewall_rule", {{"rule", with("name", "a\"b")}}, add + "the field `name" + quote_in},
      {"add_firewall_rule",
       {{"rule", with("name", "a\r\nRule Name: forged")}},
       add + "the field `name" + quote_in},
      {"add_firewall_rule",
       {{"rule", with("description", "tab\there")}},
       add + "the field `description" + quote_in},
      {"add_firewall_rule",
       {{"rule", with("remote_address", "10.0.0.1\n")}},
       add + "the field `remote_address" + quote_in},
      {"add_firewall_rule",
       {{"rule", with("application", "C:\\a\x7F.exe")}},
       add + "the field `application" + quote_in},
      {"add_firewall_rule",
       {{"rule", with("local_port", "23\xC2\x85")}},
       add + "the field `local_port" + quote_in},
      {"add_firewall_rule",
       {{"rule", with("protocol", "tcp\"")}},
       add + "the field `protocol" + quote_in},
      {"add_firewall_rule",
       {{"rule", with("action", std::string("block\0", 6))}},
       add + "the field `action" + quote_in},
      {"toggle_firewall_rule",
       {{"ruleName", "all"}, {"enabled", false}},
       toggle + "the field `name` is \"all\", which netsh takes for every rule"},
      {"toggle_firewall_rule",
       {{"ruleName", "All"}, {"enabled", true}},
       toggle + "the field `name` is \"all\", which netsh takes for every rule"},
      {"toggle_firewall_rule",
       {{"ruleName", ""}, {"enabled", true}},
       toggle + "the field `name` is empty"},
      {"toggle_firewall_rule",
       {{"ruleName", "x\" name=all"}, {"enabled", true}},
       toggle + "the field `name" + quote_in},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.command, c.args), c.failure) << c.args.dump();
  EXPECT_TRUE(netsh().requests().empty()) << "no refused text reached netsh";
}

TEST_F(FirewallRuleCommands, ReportsNetshsRefusalsAsTheOperationsTextsSay) {
  const std::string refusal = netsh_fixture("requires-elevation.txt");
  // netsh prints this refusal on standard output. The add failure quotes that output, while toggle
  // and remove quote only the error text, which is empty here and leaves just the administrator
  // note.
  on(kTelnetAdd, refusal, 1);
  EXPECT_EQ(failure("add_firewall_rule", {{"rule", telnet_rule()}}),
            "Failed to add firewall rule:  " + refusal + kAdministratorNote);
  on({"advfirewall", "firewall", "set", "rule", "name=Block Telnet", "new", "enable=no"}, refusal,
     1);
  EXPECT_EQ(failure("toggle_firewall_rule", {{"ruleName", "Block Telnet"}, {"enabled", false}}),
            "Failed to toggle firewall rule: " + kAdministratorNote);

  // A remove that netsh refuses keeps the rule, so it can be tried again.
  on(kTelnetAdd, "Ok.\r\n\r\n");
  const Json added = success("add_firewall_rule", {{"rule", telnet_rule()}});
  // The three answers for the same words are used in order, one for each removal below: a refusal
  // on standard output, one on standard error, then success.
  on(kTelnetDelete, refusal, 1);
  on(kTelnetDelete, "", 1, "Access is denied.");
  on(kTelnetDelete, "\r\nDeleted 1 rule(s).\r\nOk.\r\n\r\n");
  EXPECT_EQ(failure("remove_firewall_rule", {{"ruleId", added["id"]}}),
            "Failed to remove firewall rule: " + kAdministratorNote);
  EXPECT_EQ(failure("remove_firewall_rule", {{"ruleId", added["id"]}}),
            "Failed to remove firewall rule: Access is denied." + kAdministratorNote);
  // The third try still knows the id, so the cache may give up a rule only once netsh has deleted
  // it.
  EXPECT_EQ(success("remove_firewall_rule", {{"ruleId", added["id"]}}), true);
}

// The id of a listed rule is made for that listing alone. Only rules added by this program can be
// removed by id, and others give the not-cached text without a delete run.
TEST_F(FirewallRuleCommands, ListedRulesAreNeverInTheCacheAndANetshThatCannotStartIsNamed) {
  on(kListRun, netsh_fixture("rules-listing.txt"));
  const Json rules = success("get_firewall_rules");
  ASSERT_EQ(rules.size(), 4u);
  // All twelve fields are present in the reply, including those that have no value.
  EXPECT_EQ(rules[1].size(), 12u);
  EXPECT_EQ(failure("remove_firewall_rule", {{"ruleId", rules[1]["id"]}}), kNotCached);

  // When netsh cannot start, its reason is passed on without the administrator note, because more
  // rights would not help.
  netsh().fail("netsh", kListRun, platform::ToolFailure::CannotStart, "gone");
  EXPECT_EQ(failure("get_firewall_rules"), "Failed to get firewall rules: gone");
  netsh().fail("netsh", kTelnetAdd, platform::ToolFailure::CannotStart, "gone");
  EXPECT_EQ(failure("add_firewall_rule", {{"rule", telnet_rule()}}),
            "Failed to add firewall rule: gone");
}

using EmulatedFirewallRules = EmulatedFirewall;

TEST_F(EmulatedFirewallRules, ListsFiftyEnabledRulesAndSwitchesOneByName) {
  const int active = success("get_firewall_status")["active_rules"];
  const Json rules = success("get_firewall_rules");
  ASSERT_EQ(rules.size(), 50u);
  for (const Json& rule : rules) EXPECT_EQ(rule.size(), 12u);
  // Even with the state unchanged, a new listing gives the first rule a new id, so the test
  // follows it by name.
  EXPECT_NE(success("get_firewall_rules")[0]["id"], rules[0]["id"]);

  const std::string name = rules[0]["name"];
  // Listing works without administrator rights, but switching a rule does not.
  EXPECT_EQ(failure("toggle_firewall_rule", {{"ruleName", name}, {"enabled", false}}),
            "Failed to toggle firewall rule: " + kAdministratorNote);
  elevate();
  // The reply to a toggle is the state asked for, so false here means that the rule was switched
  // off and not that the call failed.
  EXPECT_EQ(success("toggle_firewall_rule", {{"ruleName", name}, {"enabled", false}}), false);
  // The listing asks netsh for enabled rules only, so the first place now goes to another rule.
  // The active count from the status stays the same with the rule off. Switched on again, the rule
  // returns to the first place.
  EXPECT_NE(success("get_firewall_rules")[0]["name"], name);
  EXPECT_EQ(success("get_firewall_status")["active_rules"], active);
  EXPECT_EQ(success("toggle_firewall_rule", {{"ruleName", name}, {"enabled", true}}), true);
  EXPECT_EQ(success("get_firewall_rules")[0]["name"], name);
}

TEST_F(EmulatedFirewallRules, AnAddedRuleIsRemovedByItsIdWhileTheProgramRuns) {
  elevate();
  const int active = success("get_firewall_status")["active_rules"];
  const Json added = success("add_firewall_rule", {{"rule", telnet_rule()}});
  EXPECT_EQ(success("get_firewall_status")["active_rules"], active + 1);
  EXPECT_EQ(success("remove_firewall_rule", {{"ruleId", added["id"]}}), true);
  EXPECT_EQ(success("get_firewall_status")["active_rules"], active);

  // The link from id to name lives in memory only. After the reset the rule is still in the
  // firewall, as the count of active + 1 shows, but its id no longer leads to it.
  const Json again = success("add_firewall_rule", {{"rule", telnet_rule()}});
  network::reset_firewall_rule_cache();  // as a new start of the program finds it
  EXPECT_EQ(failure("remove_firewall_rule", {{"ruleId", again["id"]}}), kNotCached);
  EXPECT_EQ(success("get_firewall_status")["active_rules"], active + 1);
}

}  // namespace
}  // namespace hx::test
