// The YARA commands through the real dispatcher: the rule list, the checks that keep every later
// scan working, and file scans of real files with the real library.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "ipc/runtime.h"
#include "modules/scanner/yara_engine.h"
#include "modules/scanner/yara_file_scan.h"
#include "modules/scanner/yara_rules.h"
#include "platform/workers.h"
#include "scanner_fixture.h"
#include "support/core_pinning.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;
using namespace std::string_literals;
using std::chrono::seconds;

// The list test compares this name in full, so a change to the number of built-in rules or to the
// bundled engine version has to be made here too. It fixes the patch release at 4.2.3, while the
// engine-name test in the rule source tests accepts any 4.2 patch.
const std::string kSummaryName = "Halvorix Built-in Rules (8 rules, libyara 4.2.3 engine)";

// The identifier is passed with its "$". Without modifiers the field is still sent as an empty
// array, so the object holds all three fields.
Json text_string(const std::string& identifier, const std::string& pattern,
                 Json modifiers = Json::array()) {
  return {{"identifier", identifier}, {"pattern", pattern}, {"modifiers", std::move(modifiers)}};
}

// Fills in all seven fields, so a test that needs a malformed rule starts from this one and erases
// or overwrites a single field. The default condition "any of them" needs at least one string to
// compile; rules built with an empty string array are stored without compiling.
Json user_rule(const std::string& id, Json strings, const std::string& condition = "any of them",
               bool enabled = true) {
  return {{"id", id},
          {"name", "Rule " + id},
          {"namespace", "user"},
          {"condition", condition},
          {"strings", std::move(strings)},
          {"metadata", Json::object()},
          {"enabled", enabled}};
}

// rule_id, severity, then "identifier@offset:data" per match
std::vector<std::string> summary(const Json& matches) {
  // Keeps the order of records and of matches, so comparing two summaries also compares their
  // order. A match of $mz at offset 0 in /tmp/x/a.exe gives "PE_Executable low a.exe:$mz@0": the
  // folder is dropped because it differs from run to run.
  std::vector<std::string> lines;
  for (const auto& record : matches) {
    std::string line =
        record["rule_id"].get<std::string>() + " " + record["severity"].get<std::string>();
    // Checked here so that each test that summarises a scan also covers it. It has to be EXPECT:
    // the fatal ASSERT form returns without a value and does not compile in a function that
    // returns one.
    EXPECT_EQ(record["rule_name"], record["rule_id"]);
    for (const auto& m : record["matches"])
      line += " " + fs::path(m["file_path"].get<std::string>()).filename().string() + ":" +
              m["string_identifier"].get<std::string>() + "@" +
              std::to_string(m["offset"].get<std::uint64_t>());
    lines.push_back(line);
  }
  return lines;
}

// Once "$a" is found the condition walks every pair of byte offsets: quick on a file without
// "needle" (and on the zero bytes of the rule's trial), endless on a large file with it.
const std::string kSlowOnceFound =
    "$a and for all i in (0..filesize) : (for all j in (0..filesize) : (uint8(j) != 1))";

// Every scan's time limit for one test.
class ScanTimeLimit {
 public:
  // The limit is set through a free function and not passed with a scan, so it also reaches scans
  // that run on the runtime's threads. The object must live until those scans have answered.
  explicit ScanTimeLimit(seconds limit) { scanner::set_yara_scan_time_limit(limit); }
  // Restores the default and not the value found at construction, so nesting two of these would
  // drop the outer limit early. Copying is deleted for a similar reason: the copy's destructor
  // would reset the limit while the original is still in use.
  ~ScanTimeLimit() { scanner::set_yara_scan_time_limit(scanner::kDefaultYaraScanTimeLimit); }
  ScanTimeLimit(const ScanTimeLimit&) = delete;
  ScanTimeLimit& operator=(const ScanTimeLimit&) = delete;
};

// How many workers each file-list scan uses, for one test.
class ScanWorkers {
 public:
  explicit ScanWorkers(std::size_t count) { scanner::set_yara_scan_workers(count); }
  // Zero means that no particular count is asked for, which brings back the count derived from
  // cores, slots and environment.
  ~ScanWorkers() { scanner::set_yara_scan_workers(0); }
  ScanWorkers(const ScanWorkers&) = delete;
  ScanWorkers& operator=(const ScanWorkers&) = delete;
};

// Polls on the calling thread about once a millisecond. The check runs before the deadline is
// looked at, so it is called at least once, and a condition that becomes true during the last
// sleep still counts.
bool eventually(const std::function<bool()>& check, seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The rule list outlives a single test, so it is cleared on both sides: before, against rules left
// by anything that ran earlier in the process, and after, so that a slow rule added here cannot
// burden later tests.
class YaraCommands : public ScannerCommands {
 protected:
  YaraCommands() { scanner::reset_custom_yara_rules(); }
  ~YaraCommands() override { scanner::reset_custom_yara_rules(); }

  // Expects the command to succeed and returns its records. Tests that expect an error call
  // failure() or send through a harness instead.
  Json scan(std::vector<std::string> paths) {
    return success("scan_with_yara", {{"filePaths", std::move(paths)}});
  }
  // Returns the full path as the commands take it. The same name used twice in one test means the
  // same file, so files that must be told apart need names of their own.
  std::string file(const std::string& name, const std::string& content) {
    write_file(temp_.path() / name, content);
    return (temp_.path() / name).string();
  }
  Json rules() { return success("get_yara_rules", Json::object()); }
  // The rule is accepted although it is slow, because the trial runs on zero bytes: "$a" is not
  // found there and the loops after "and" are not evaluated. A failed ASSERT here leaves only this
  // helper, so the calling test goes on, already marked as failed.
  void add_slow_rule() {
    ASSERT_EQ(success("add_yara_rule",
                      {{"rule", user_rule("Slow", Json::array({text_string("$a", "needle")}),
                                          kSlowOnceFound)}}),
              nullptr);
  }
  // 1 MiB after "needle": a scan with the slow rule lasts until its time-out.
  std::string slow_file() { return file("slow.bin", "needle" + std::string(1 << 20, '\0')); }
  // Each 1 MiB after "needle", under its own name.
  std::vector<std::string> slow_files(std::size_t count) {
    // Distinct names matter because a time-out error carries the path, which is how a test tells
    // which of the files was reported.
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i)
      paths.push_back(
          file("slow" + std::to_string(i) + ".bin", "needle" + std::string(1 << 20, '\0')));
    return paths;
  }
  // The peak is sampled and not counted exactly: a burst shorter than the polling step can be
  // missed. Tests that expect an exact peak therefore use scans that hold their slot for about a
  // second.
  struct Crowd {
    std::size_t most_running = 0;
    std::vector<ipc::Reply> replies;
  };
  // `scans` scans of `paths` sent at once, each with a blocking thread of its own, watched to the
  // last answer.
  Crowd scan_at_once(std::size_t scans, const std::vector<std::string>& paths) {
    // With as many blocking threads as scans, no scan waits for a thread, so the peak measured
    // below is limited by the scan slots alone. With fewer threads the test could pass even if the
    // slots limited nothing.
    ipc::Runtime runtime(1, static_cast<unsigned>(scans));
    DispatchHarness harness(registry_, runtime);
    for (std::size_t i = 0; i < scans; ++i) harness.send("scan_with_yara", {{"filePaths", paths}});
    Crowd crowd;
    EXPECT_TRUE(eventually(
        [&] {
          // Sampled before the replies are counted, so the round that sees the last answer still
          // contributes a sample.
          crowd.most_running = std::max(crowd.most_running, scanner::yara_scans_running());
          return harness.replies().size() == scans;
        },
        seconds(120)));
    crowd.replies = harness.replies();
    return crowd;
  }
  // The exact text of a time-out, naming the file on which the scan stopped.
  std::string timed_out(const std::string& path) {
    return "YARA scan error on " + path + ": scan timed out";
  }

  // Holds the files of one test; their paths are valid only while the fixture lives.
  TempFolder temp_;
};

// Initialising is not idempotent: two calls leave two identical entries under one id. That does no
// harm to scans, since entries with this id are never compiled, whereas two enabled user rules of
// one id are refused.
TEST_F(YaraCommands, TheListStartsEmptyAndEachInitialisationAddsOneSummary) {
  EXPECT_EQ(rules(), Json::array());
  EXPECT_EQ(success("initialize_yara_rules", Json::object()), nullptr);
  EXPECT_EQ(success("initialize_yara_rules", Json::object()), nullptr);
  const Json entry = {
      {"id", "BUILTIN_RULES"},
      {"name", kSummaryName},
      {"namespace", "malware"},
      {"condition", "see individual rules"},
      {"strings", Json::array()},
      {"metadata",
       {{"author", "Halvorix"},
        {"description",
         "PE detection, shellcode, PowerShell, credentials, reverse shells, ransomware, packers, "
         "suspicious scripts"},
        {"engine", "libyara 4.2.3"}}},
      {"enabled", true}};
  const Json expected = Json::array({entry, entry});
  EXPECT_EQ(rules(), expected);
  // The summaries never take part: only the built-in set scans.
  EXPECT_EQ(summary(scan({file("a.exe", "MZ")})),
            std::vector<std::string>{"PE_Executable low a.exe:$mz@0"});
}

// A rule may arrive as an object with named fields or as an array read by position: id, name,
// namespace, condition, strings, metadata, enabled. Both forms are listed back as objects.
TEST_F(YaraCommands, RulesAreListedAsGivenInTheOrderAdded) {
  Json with_metadata = user_rule("Dropper", Json::array({text_string("$a", "evil", {"nocase"})}));
  with_metadata["metadata"] = {{"severity", "critical"}, {"author", "me"}};
  // The inner string is positional too: identifier, pattern, modifiers. The pattern holds a quote,
  // which must come back unescaped by any YARA syntax.
  const Json array_form = Json::array({"Arrayed", "array form", "ns", "$b",
                                       Json::array({Json::array({"$b", "x\"y", Json::array()})}),
                                       Json::object(), false});
  EXPECT_EQ(success("add_yara_rule", {{"rule", with_metadata}}), nullptr);
  EXPECT_EQ(success("add_yara_rule", {{"rule", array_form}}), nullptr);
  Json listed = rules();
  ASSERT_EQ(listed.size(), 2u);
  using Metadata = std::map<std::string, std::string>;
  // Converted to std::map, which sorts by key, so the entries are compared without regard to their
  // order. The field is then overwritten so that the comparison of the whole rule depends on the
  // other fields only.
  EXPECT_EQ(listed[0]["metadata"].get<Metadata>(), with_metadata["metadata"].get<Metadata>());
  listed[0]["metadata"] = with_metadata["metadata"];  // written in no particular order
  EXPECT_EQ(listed[0], with_metadata);
  EXPECT_EQ(listed[1], Json::parse(R"({"id":"Arrayed","name":"array form","namespace":"ns",
      "condition":"$b","strings":[{"identifier":"$b","pattern":"x\"y","modifiers":[]}],
      "metadata":{},"enabled":false})"));
}

// These calls fail while their arguments are read, before a rule is compiled or a file is opened.
// Each limit is tested one step beyond its maximum: 4,097 bytes against 4,096, and 65,537 against
// 65,536 for the condition, which has the larger allowance.
TEST_F(YaraCommands, ArgumentsThatDoNotReadAreRefusedByName) {
  Json no_enabled = user_rule("x", Json::array());
  no_enabled.erase("enabled");
  Json many_strings = Json::array();
  // The loop includes 256, which makes 257 strings, one more than the 256 allowed.
  for (int i = 0; i <= 256; ++i) many_strings.push_back(text_string("$s" + std::to_string(i), "p"));
  Json long_name = user_rule("x", Json::array());
  long_name["name"] = std::string(4097, 'n');
  Json long_metadata = user_rule("x", Json::array());
  // Metadata values are bounded like the other texts, although they are not written into the
  // rule's source.
  long_metadata["metadata"] = {{"author", std::string(4097, 'a')}};
  const std::string rule_args = "invalid args `rule` for command `add_yara_rule`: ";
  struct Case {
    const char* command;
    Json args;
    std::string failure;
  } cases[] = {
      {"add_yara_rule",
       {{"rule", no_enabled}},
       "invalid args `rule` for command `add_yara_rule`: missing field `enabled`"},
      {"add_yara_rule",
       {{"rule", "x"}},
       "invalid args `rule` for command `add_yara_rule`: invalid type: string \"x\", expected "
       "struct YaraRule"},
      {"add_yara_rule",
       {{"rule", Json::array({"a", "b", "c", "d", Json::array(), Json::object()})}},
       "invalid args `rule` for command `add_yara_rule`: invalid length 6, expected struct "
       "YaraRule with 7 elements"},
      {"add_yara_rule",
       {{"rule", user_rule("x", Json::array({Json::array({"$a", "b"})}))}},
       "invalid args `rule` for command `add_yara_rule`: invalid length 2, expected struct "
       "YaraString with 3 elements"},
      {"add_yara_rule", Json::object(),
       "invalid args `rule` for command `add_yara_rule`: command add_yara_rule missing required "
       "key rule"},
      {"add_yara_rule",
       {{"rule", user_rule("x", Json::array(), std::string(65'537, 'c'))}},
       rule_args + "longer than 65536 bytes"},
      {"add_yara_rule",
       {{"rule", user_rule("x", Json::array({text_string("$a", std::string(4097, 'p'))}))}},
       rule_args + "longer than 4096 bytes"},
      {"add_yara_rule",
       {{"rule", user_rule("x", many_strings)}},
       rule_args + "more than 256 items"},
      {"add_yara_rule", {{"rule", long_name}}, rule_args + "longer than 4096 bytes"},
      {"add_yara_rule", {{"rule", long_metadata}}, rule_args + "longer than 4096 bytes"},
      {"scan_with_yara",
       {{"filePaths", Json::array({std::string(4097, 'f')})}},
       "invalid args `filePaths` for command `scan_with_yara`: longer than 4096 bytes"},
      {"scan_with_yara",
       {{"filePaths", "/etc/hostname"}},
       "invalid args `filePaths` for command `scan_with_yara`: invalid type: string "
       "\"/etc/hostname\", expected a sequence"},
      {"scan_with_yara",
       {{"filePaths", Json::array({"/a", 5})}},
       "invalid args `filePaths` for command `scan_with_yara`: invalid type: integer `5`, "
       "expected a string"},
      {"scan_with_yara",
       {{"filePaths", nullptr}},
       "invalid args `filePaths` for command `scan_with_yara`: invalid type: null, expected a "
       "sequence"},
  };
  // The whole message is compared, so the argument and command names in it are part of what
  // callers can rely on.
  for (const auto& c : cases) EXPECT_EQ(failure(c.command, c.args), c.failure) << c.args.dump();
  // A refused rule must leave no trace in the list.
  EXPECT_EQ(rules(), Json::array());
}

// The list holds 10,000 entries at the most; a full list refuses a rule and a summary alike, and
// keeps every rule it holds.
TEST_F(YaraCommands, AFullListRefusesTheNextRuleOrSummary) {
  // Fills the list through the library function, without 10,000 trips through the dispatcher. A
  // rule without strings is not compiled, which keeps the loop quick.
  for (std::size_t i = 0; i < scanner::kMaxYaraRules; ++i) {
    scanner::YaraRule outside;  // no string: stored without a compilation
    outside.id = "r" + std::to_string(i);
    ASSERT_TRUE(scanner::add_yara_rule(std::move(outside)));
  }
  const std::string full = "The YARA rule list is full: it holds at most 10000 rules";
  // This rule has no strings either, so nothing but the full list can be the cause of its refusal.
  EXPECT_EQ(failure("add_yara_rule", {{"rule", user_rule("late", Json::array())}}), full);
  EXPECT_EQ(failure("initialize_yara_rules", Json::object()), full);
  const Json listed = rules();
  // Written as a number and not as the constant, so that changing the constant alone makes this
  // test fail. The first and last ids then show that nothing was dropped to make room: r0 is still
  // at the front and r9999 at the back.
  ASSERT_EQ(listed.size(), 10'000u);
  EXPECT_EQ(listed.front()["id"], "r0");
  EXPECT_EQ(listed.back()["id"], "r9999");
}

// User rules are compiled together for a scan, so one bad rule would make every later scan fail.
// That is why a rule is checked when it is added and why a refusal must leave the list as it was.
TEST_F(YaraCommands, RulesThatWouldBreakScansAreRefusedAndNothingIsStored) {
  // Stored first for two purposes: the duplicate case needs an enabled rule to collide with, and
  // the scan at the end shows that thirteen refusals have not damaged it.
  EXPECT_EQ(success("add_yara_rule",
                    {{"rule", user_rule("Kept", Json::array({text_string("$a", "kept")}))}}),
            nullptr);
  // Several cases use text that is valid YARA once pasted into a rule: a condition holding "}"
  // closes the rule and opens another. Such text compiles, so a syntax check cannot catch it; it
  // is refused because the compiled result defines two rules where one is expected.
  struct Case {
    const char* what;
    Json rule;
    std::string reason;  // after "YARA compilation error: "
  } cases[] = {
      {"strings with an empty condition",
       user_rule("Empty", Json::array({text_string("$a", "x")}), ""), "syntax error"},
      {"a second enabled rule of the same id",
       user_rule("Kept", Json::array({text_string("$b", "other")})),
       "duplicated identifier \"Kept\""},
      {"a condition that does not compile",
       user_rule("Bad", Json::array({text_string("$a", "x")}), "$a and"), "syntax error"},
      {"a disabled rule that does not compile on its own",
       user_rule("Off", Json::array({text_string("$a", "x")}), "$zz", false),
       "undefined string \"$zz\""},
      {"an id that injects a rule",
       user_rule("x { condition: true } rule y", Json::array({text_string("$a", "x")})),
       "id \"x { condition: true } rule y\" is not a rule identifier"},
      {"an id that is a keyword", user_rule("include", Json::array()),
       "id \"include\" is not a rule identifier"},
      {"an empty id", user_rule("", Json::array()), "id \"\" is not a rule identifier"},
      {"a string identifier that injects",
       user_rule("Inj", Json::array({text_string("$a = \"x\" $b", "y")}), "all of them", false),
       "string identifier \"$a = \\\"x\\\" $b\" of rule Inj is not"},
      {"a condition too slow to scan 1 MiB of zero bytes in a second",
       user_rule("Crawl", Json::array({text_string("$a", "x")}),
                 "$a or for all i in (0..filesize) : (for all j in (0..filesize) : (uint8(j) != "
                 "1))"),
       "rule is too slow to scan"},
      {"a condition that closes the rule and defines a global one",
       user_rule("Innocent", Json::array({text_string("$a", "x")}),
                 "$a }\nglobal private rule Gate { condition: false"),
       "the text of rule Innocent defines 2 rules (Innocent, Gate), not one"},
      {"a condition that closes the rule to import a module",
       user_rule("Importer", Json::array({text_string("$a", "x")}),
                 "$a }\nimport \"pe\"\nrule Other { condition: pe.number_of_sections > 0"),
       "the text of rule Importer defines 2 rules (Importer, Other), not one"},
      {"a disabled rule that defines another",
       user_rule("Off2", Json::array({text_string("$a", "x")}),
                 "$a }\nrule Extra { condition: true", false),
       "the text of rule Off2 defines 2 rules (Off2, Extra), not one"},
      {"an include in the condition",
       user_rule("Inc", Json::array({text_string("$a", "x")}),
                 "$a }\ninclude \"/etc/hostname\"\nrule Other { condition: true"),
       "includes are disabled"},
  };
  for (const auto& c : cases) {
    const auto text = failure("add_yara_rule", {{"rule", c.rule}});
    // Prefix and reason are checked separately, because the text between them, such as a line
    // number, is not what these cases are about.
    EXPECT_TRUE(text.starts_with("YARA compilation error: ")) << c.what << ": " << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << ": " << text;
  }
  ASSERT_EQ(rules().size(), 1u);
  EXPECT_EQ(rules()[0]["id"], "Kept");
  // In "it is kept" the pattern begins after six characters, hence offset 6.
  EXPECT_EQ(summary(scan({file("k.txt", "it is kept")})),
            std::vector<std::string>{"Kept medium k.txt:$a@6"});
}

TEST_F(YaraCommands, RulesOutsideScansAreStoredWithoutTheirCheck) {
  // Disabled, or without strings, or the summary's id: none of them is ever compiled into a scan.
  const Json stored[] = {
      user_rule("Disabled", Json::array({text_string("$a", "needle")}), "", false),
      user_rule("NoStrings", Json::array(), ""),
      user_rule("NoStringsAtAll", Json::array(), "this is not yara"),
      user_rule("Kept", Json::array({text_string("$a", "needle")}), "all of them", false),
      user_rule("BUILTIN_RULES", Json::array({text_string("$a", "needle")}), ""),
  };
  for (const auto& rule : stored)
    EXPECT_EQ(success("add_yara_rule", {{"rule", rule}}), nullptr) << rule.dump();
  EXPECT_EQ(rules().size(), std::size(stored));
  // The file contains the string that three of the stored rules look for, so an empty answer shows
  // that none of them took part.
  EXPECT_EQ(scan({file("n.txt", "needle")}), Json::array());
}

TEST_F(YaraCommands, UserRulesMatchLiterallyAndAlwaysReportMedium) {
  // Quotes, backslashes and a line break must match as plain bytes. "NOCASE" and "wide" have no
  // effect: in the file below, SHOUT at 23 and the zero-interleaved form at 29 go unreported and
  // only the plain "shout" at 40 is found.
  Json severe = user_rule(
      "Quoted", Json::array({text_string("$q", "say \"hi\""), text_string("$lone", "\""),
                             text_string("$path", "C:\\Temp\\x"), text_string("$nl", "a\nb"),
                             text_string("$caps", "shout", {"NOCASE", "wide"})}));
  // Has no influence on the result: the record still says medium.
  severe["metadata"] = {{"severity", "critical"}};
  ASSERT_EQ(success("add_yara_rule", {{"rule", severe}}), nullptr);
  // The s suffix makes a std::string of the literal's full length. As a plain C string the text
  // would end at its first zero byte, before the "shout" that is expected to match.
  const auto path = file("q.txt", "say \"hi\" C:\\Temp\\x a\nb SHOUT s\0h\0o\0u\0t\0 shout"s);
  EXPECT_EQ(
      summary(scan({path})),
      std::vector<std::string>{"Quoted medium q.txt:$q@0 q.txt:$lone@4 q.txt:$lone@7 q.txt:$path@9 "
                               "q.txt:$nl@19 q.txt:$caps@40"});
}

// Records are keyed by rule id across the built-in and the user set. The built-in match comes
// first and gives the shared record its severity, low; the user's match is only appended. In "xMZ
// PE" the built-in rule does not fire, as MZ is not at offset 0.
TEST_F(YaraCommands, AUserRuleOfABuiltinNameSharesItsRecord) {
  ASSERT_EQ(success("add_yara_rule",
                    {{"rule", user_rule("PE_Executable", Json::array({text_string("$u", "PE")}))}}),
            nullptr);
  EXPECT_EQ(summary(scan({file("p.exe", "MZ PE")})),
            std::vector<std::string>{"PE_Executable low p.exe:$mz@0 p.exe:$u@3"});
  // Found only by the user's rule, the record is the user rule's own: medium.
  EXPECT_EQ(summary(scan({file("q.txt", "xMZ PE")})),
            std::vector<std::string>{"PE_Executable medium q.txt:$u@4"});
}

// Records stand in the order in which their rules first match, and each gathers its matches in
// list order. Here a.bin opens both records, built-in set first; c.bin adds two matches to Needle,
// at 0 and 7. The path listed twice is scanned and reported twice.
TEST_F(YaraCommands, MatchesRunInTheOrderOfFilesThenSetsThenStrings) {
  ASSERT_EQ(success("add_yara_rule",
                    {{"rule", user_rule("Needle", Json::array({text_string("$n", "needle")}))}}),
            nullptr);
  const auto a = file("a.bin", "MZ needle");
  const auto b = file("b.bin", "MZ");
  const auto c = file("c.bin", "needle needle");
  // One worker keeps its scanners from file to file; the default shares the files out.
  for (const std::size_t workers : {1u, 0u}) {
    // Lives for one round of the loop, so the count is back to the default before the next round
    // sets its own.
    const ScanWorkers asked(workers);
    EXPECT_EQ(
        summary(scan({a, b, c, a})),
        (std::vector<std::string>{"PE_Executable low a.bin:$mz@0 b.bin:$mz@0 a.bin:$mz@0",
                                  "Needle medium a.bin:$n@3 c.bin:$n@0 c.bin:$n@7 a.bin:$n@3"}))
        << workers << " workers asked for";
  }
  // The description gives the length and place of the match but not the matched bytes.
  const Json first = scan({b})[0]["matches"][0];
  EXPECT_EQ(first, Json::parse(R"({"file_path":")" + b + R"(","offset":0,"string_identifier":"$mz",
      "string_data":"2 bytes at offset 0x0"})"));
}

// Only regular files with content are scanned. The other paths give no record and no error, so one
// stale path does not spoil the scan of a whole list.
TEST_F(YaraCommands, PathsThatAreNoReadableFileAreSkippedSilently) {
  fs::create_directory(temp_.path() / "folder");
  // The link dangles until target.exe is written on the next line. It is followed when scanned,
  // and the match is reported under the link's name and not the target's.
  fs::create_symlink(temp_.path() / "target.exe", temp_.path() / "link");
  file("target.exe", "MZ");
  // Opening a FIFO for reading normally blocks until a writer appears. No writer exists here, so a
  // scan that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo((temp_.path() / "pipe").c_str(), 0600), 0);
  const auto empty = file("empty", "");
  EXPECT_EQ(scan({}), Json::array());
  // /dev/zero never reaches an end, and the empty string names no file at all.
  EXPECT_EQ(scan({(temp_.path() / "folder").string(), (temp_.path() / "missing").string(),
                  (temp_.path() / "pipe").string(), empty, "", "/dev/zero"}),
            Json::array());
  EXPECT_EQ(summary(scan({(temp_.path() / "link").string()})),
            std::vector<std::string>{"PE_Executable low link:$mz@0"});
}

TEST_F(YaraCommands, APathHoldingANulIsRefusedSinceItNamesNoFile) {
  // The system would read "target.exe" and stop there.
  const auto target = file("target.exe", "MZ");
  // The length 5 counts the zero byte and ".txt". Without it the constructor would stop at the
  // zero byte and append nothing.
  const auto with_nul = target + std::string("\0.txt", 5);
  // The first path is an ordinary file, yet the command fails as a whole: such a path is an error,
  // unlike a missing file, which is skipped.
  EXPECT_EQ(failure("scan_with_yara", {{"filePaths", {target, with_nul}}}),
            "File path contains a NUL character: " + with_nul);
  EXPECT_EQ(failure("perform_advanced_scan", {{"scanType", "yara"}, {"targetPaths", {with_nul}}}),
            "File path contains a NUL character: " + with_nul);
}

TEST_F(YaraCommands, OnlyTheFirstTenMebibytesAreScanned) {
  const auto path = temp_.path() / "large.bin";
  // The file extends 4,096 bytes beyond the limit, leaving room for a marker that lies wholly
  // outside the scanned part.
  write_sparse_file(path, "MZ", scanner::kYaraScanLimit + 4096);
  // Writes in place: without O_TRUNC the rest of the file and its size stay as they are. A failed
  // ASSERT inside the lambda leaves the lambda only.
  const auto put = [&](std::uint64_t offset, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(text.size()));
    ::close(fd);
  };
  // "Themida" has seven bytes. Starting 6 before the limit, its last byte falls at the limit
  // itself, the first offset that is not read, so the string is incomplete.
  put(scanner::kYaraScanLimit - 6, "Themida");  // straddles the cut
  put(scanner::kYaraScanLimit + 10, "Themida");
  EXPECT_EQ(summary(scan({path.string()})),
            std::vector<std::string>{"PE_Executable low large.bin:$mz@0"});
  // Starting 7 before the limit, the last byte is at limit - 1, the last offset read, and the
  // string is found. The two writes together fix the boundary to the byte.
  put(scanner::kYaraScanLimit - 7, "Themida");  // ends exactly at the cut
  EXPECT_EQ(summary(scan({path.string()})),
            (std::vector<std::string>{"PE_Executable low large.bin:$mz@0",
                                      "Packed_Or_Encrypted_Binary medium large.bin:$themida@" +
                                          std::to_string(scanner::kYaraScanLimit - 7)}));
}

TEST_F(YaraCommands, RecordsHoldTheirOffsetsInHexadecimalDescriptions) {
  // 0x1A2B is 6,699, so "UPX!" begins right after that many dots. The value contains letters on
  // purpose: the description must use capital hexadecimal digits without padding, while the offset
  // field stays a plain number.
  std::string bytes(0x1A2B, '.');
  bytes += "UPX!";
  const Json matches = scan({file("packed", bytes)});
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0]["matches"][0]["string_data"], "4 bytes at offset 0x1A2B");
  EXPECT_EQ(matches[0]["matches"][0]["offset"], 0x1A2B);
}

TEST_F(YaraCommands, AScanThatRunsOutOfTimeFailsOnItsFile) {
  const ScanTimeLimit limit(seconds(1));
  add_slow_rule();
  const auto harmless = file("a.exe", "MZ");
  const auto slow = slow_file();
  // The shared runtime is never torn down: a scan that did not end could not hold up the test.
  DispatchHarness shared(registry_, ipc::Runtime::shared());
  // The harmless file comes first and matches, but the answer is only the error: a time-out on one
  // file discards the records of the others.
  shared.send("scan_with_yara", {{"filePaths", {harmless, slow}}});
  ASSERT_TRUE(shared.wait_for_replies(1, seconds(60)));
  shared.send("perform_advanced_scan", {{"scanType", "yara"}, {"targetPaths", {slow}}});
  ASSERT_TRUE(shared.wait_for_replies(2, seconds(60)));
  EXPECT_EQ(failure_text(shared.replies()[0]), timed_out(slow));
  EXPECT_EQ(failure_text(shared.replies()[1]), timed_out(slow));
  // Shows that the time-outs gave back what they held, so that later scans work even with the slow
  // rule still in the list.
  EXPECT_EQ(summary(scan({harmless})), std::vector<std::string>{"PE_Executable low a.exe:$mz@0"});
}

TEST_F(YaraCommands, OnlyOneScanPerCoreRunsAndTheOthersWaitTheirTurn) {
  const ScanTimeLimit limit(seconds(1));
  add_slow_rule();
  const auto slow = slow_file();
  // One slot per core, but at least 1 and at most 31: a machine with 40 cores gets 31 slots, and a
  // core count of 0 is raised to 1.
  const std::size_t cores = std::clamp(cores_of_this_thread(), 1u, 31u);
  EXPECT_EQ(scanner::yara_scan_slots(), cores);
  // Two scans more than slots, so at least two have to wait. Each holds its slot until the
  // one-second limit, long enough for the sampling to see all slots taken at once.
  const auto crowd = scan_at_once(cores + 2, {slow});
  EXPECT_EQ(crowd.most_running, cores);
  for (const auto& reply : crowd.replies) EXPECT_EQ(failure_text(reply), timed_out(slow));
}

// Every slot held by a slow scan, one more waiting: rules are still added and other commands,
// file scans included, still get a thread.
TEST_F(YaraCommands, OtherCommandsAnswerAtOnceWhileSlowScansHoldEverySlot) {
  // Longer than the others are given to answer, so that every slot is still held when they have.
  const ScanTimeLimit limit(seconds(6));
  add_slow_rule();
  const auto slow = slow_file();
  const auto harmless = file("a.exe", "MZ");
  // One more than the slots, so that a waiting scan is present as well as the running ones.
  const auto held = scanner::yara_scan_slots() + 1;
  // Fewer task threads than slow scans: a scan that held a task thread would starve the others.
  ipc::Runtime runtime(2, static_cast<unsigned>(held + 4));
  registry_.add("answer_at_once", ipc::Mode::Async, {}, [] { return true; });
  // Two harnesses on one runtime keep the replies apart: the waits below count only the answers of
  // the other commands, and the slow scans can be checked for silence separately.
  DispatchHarness slow_scans(registry_, runtime);
  DispatchHarness others_harness(registry_, runtime);
  for (std::size_t i = 0; i < held; ++i) slow_scans.send("scan_with_yara", {{"filePaths", {slow}}});
  // Without this wait the other commands could be answered before the slots are filled, and the
  // test would prove nothing.
  ASSERT_TRUE(eventually([] { return scanner::yara_scans_running() == scanner::yara_scan_slots(); },
                         seconds(30)));
  const std::pair<const char*, Json> others[] = {
      {"get_yara_rules", Json::object()},
      {"add_yara_rule", {{"rule", user_rule("Quick", Json::array({text_string("$q", "quick")}))}}},
      {"answer_at_once", Json::object()},
      {"perform_advanced_scan", {{"scanType", "basic"}}},
  };
  // One deadline for all four commands together. Five seconds is less than the six that each slow
  // scan lasts, which is what lets the test claim that the slots were held throughout.
  const auto by = std::chrono::steady_clock::now() + seconds(5);
  for (std::size_t i = 0; i < std::size(others); ++i) {
    // Sent one at a time, each after the previous reply, so the last reply in the list belongs to
    // the command just sent.
    others_harness.send(others[i].first, others[i].second);
    ASSERT_TRUE(others_harness.wait_for_replies(
        i + 1, std::chrono::duration_cast<std::chrono::milliseconds>(
                   by - std::chrono::steady_clock::now())))
        << others[i].first;
    EXPECT_EQ(others_harness.replies().back().outcome, ipc::Outcome::Success) << others[i].first;
  }
  EXPECT_TRUE(slow_scans.replies().empty());  // still held meanwhile
  // A scan of a harmless file waits its turn behind the slow ones, then answers.
  others_harness.send("scan_with_yara", {{"filePaths", {harmless}}});
  // The scan beyond the slot count starts only when a slot is freed, so the slow scans need at
  // least two rounds of six seconds. The limit leaves ample room for that.
  ASSERT_TRUE(slow_scans.wait_for_replies(held, seconds(120)));
  for (const auto& reply : slow_scans.replies()) EXPECT_EQ(failure_text(reply), timed_out(slow));
  ASSERT_TRUE(others_harness.wait_for_replies(std::size(others) + 1, seconds(60)));
  EXPECT_EQ(others_harness.replies().back().outcome, ipc::Outcome::Success);
}

TEST_F(YaraCommands, TheWorkerCountIsTheCoresAtMostSixteenLoweredOnRequest) {
  // The ceiling is the smallest of three numbers: the cores this thread may use, the fixed maximum
  // and the scan slots. With 8 cores it is 8; with 40 cores the fixed maximum of 16 decides.
  const std::size_t most = std::min<std::size_t>(
      {std::max(cores_of_this_thread(), 1u), platform::kMostWorkers, scanner::yara_scan_slots()});
  // The environment can only lower the count, and a value that is zero or not entirely a number,
  // such as "3x", is ignored. A request of 1 wins over an environment value of 2, and a request of
  // 1000 is cut to the ceiling.
  struct Case {
    std::size_t asked;
    const char* environment;  // none: unset
    std::size_t workers;
  } cases[] = {
      {0, nullptr, most},    {0, "2", std::min<std::size_t>(2, most)},
      {0, "0", most},        {0, "two", most},
      {0, "3x", most},       {1, "2", 1},
      {1000, nullptr, most},
  };
  for (const auto& c : cases) {
    if (c.environment)
      ::setenv("HALVORIX_WORKERS", c.environment, 1);
    else
      ::unsetenv("HALVORIX_WORKERS");
    // Declared inside the loop so that each case's request is withdrawn before the next case.
    const ScanWorkers workers(c.asked);
    EXPECT_EQ(scanner::yara_scan_workers(), c.workers)
        << c.asked << " " << (c.environment ? c.environment : "unset");
  }
  ::unsetenv("HALVORIX_WORKERS");
  // The variable is unset first, so pinning is the only thing that can lower the count. The
  // earlier calls gave the unpinned value, so the count must be worked out anew on each call and
  // not cached.
  const PinnedToOneCore pin;
  ASSERT_TRUE(pin.pinned());
  EXPECT_EQ(scanner::yara_scan_workers(), 1u);
}

// Files that finish at different times: the answer still runs in list order, as one worker's.
TEST_F(YaraCommands, ManyWorkersAnswerAsOneWorkerDoes) {
  ASSERT_EQ(success("add_yara_rule",
                    {{"rule", user_rule("Needle", Json::array({text_string("$n", "needle")}))}}),
            nullptr);
  // The second text is over 3 MiB, so its scan takes longer than those of its neighbours and files
  // tend to finish out of list order, which is the situation under test.
  const std::string texts[] = {"MZ needle",     std::string(3 << 20, '.') + "Themida needle UPX!",
                               "nothing here",  "mimikatz sekurlsa::logonpasswords",
                               "needle needle", "MZ"};
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < 48; ++i)
    paths.push_back(file("f" + std::to_string(i), texts[(i * 7) % std::size(texts)]));
  // Adds a path that is skipped in the middle of the list and, on the next line, a second copy of
  // a large file at the end. Neither may shift or merge the results of the others.
  paths.insert(paths.begin() + 5, (temp_.path() / "missing").string());
  paths.push_back(paths[1]);
  Json one;
  {
    // The inner scope ends this setting before the loop makes its own. Left alive, its destructor
    // would run last and the two settings would overlap.
    const ScanWorkers workers(1);
    one = scan(paths);
  }
  ASSERT_EQ(one.size(),
            4u);  // PE_Executable, Needle, Packed_Or_Encrypted_Binary, Credential_Harvesting_Tool
  // 16 is a request and not a promise: on a smaller machine it is lowered to the cores and slots
  // available.
  for (const std::size_t count : {2u, 3u, 16u}) {
    const ScanWorkers workers(count);
    EXPECT_EQ(scan(paths), one) << count << " workers";
  }
}

// The first file in the list that fails names the error, whichever fails first in time, and no
// scan is left running once the answer is given.
TEST_F(YaraCommands, TheFirstFailingFileInTheListNamesTheErrorWhileTheOthersFinish) {
  const ScanTimeLimit limit(seconds(1));
  const ScanWorkers workers(platform::kMostWorkers);
  add_slow_rule();
  const auto slow = slow_files(2);
  const auto harmless = file("a.exe", "MZ");
  // The second list puts slow[1] first, so neither the file's name nor its creation order can
  // decide which one is named. In the third, the failing file comes last, after others have
  // already produced records.
  const std::vector<std::string> lists[] = {
      {harmless, harmless, slow[0], harmless, slow[1], harmless},
      {slow[1], slow[0]},
      {harmless, harmless, harmless, harmless, slow[0]},
  };
  for (const auto& list : lists) {
    // The expected file is taken from the list itself: the first entry that is not the harmless
    // one. Every list contains a slow file, so the iterator is valid to dereference.
    const auto first_slow =
        *std::ranges::find_if(list, [&](const std::string& path) { return path != harmless; });
    EXPECT_EQ(failure("scan_with_yara", {{"filePaths", list}}), timed_out(first_slow));
    // Read straight after the answer, without polling: the command may reply only when all its
    // workers have stopped.
    EXPECT_EQ(scanner::yara_scans_running(), 0u);
  }
  EXPECT_EQ(summary(scan({harmless, harmless})),
            std::vector<std::string>{"PE_Executable low a.exe:$mz@0 a.exe:$mz@0"});
}

// Several list scans at once, each with as many workers as slots: together they never hold more
// slots than there are.
TEST_F(YaraCommands, ConcurrentListScansShareTheSlots) {
  const ScanTimeLimit limit(seconds(1));
  const ScanWorkers workers(platform::kMostWorkers);
  add_slow_rule();
  // One slow file per slot, so a single list scan already has enough work to occupy the slots, and
  // three of them must compete.
  const auto slow = slow_files(scanner::yara_scan_slots());
  const auto crowd = scan_at_once(3, slow);
  EXPECT_EQ(crowd.most_running, scanner::yara_scan_slots());
  // Whatever order the slots were granted in, each scan names the first file of its own list.
  for (const auto& reply : crowd.replies) EXPECT_EQ(failure_text(reply), timed_out(slow[0]));
}

}  // namespace
}  // namespace hx::test
