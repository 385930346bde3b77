// The rule-export file: its checksum, its layout, how it replaces a file, and what an import
// accepts, refuses and adds.

#include <gtest/gtest.h>

#include <sstream>

#include "fakes/fixed_clock.h"
#include "firewall_fixture.h"
#include "modules/network/firewall_checksum.h"
#include "modules/network/firewall_export.h"
#include "platform/time_text.h"
#include "support/file_access_watch.h"
#include "support/text_pattern.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;
using network::FirewallRule;

// Expected when a file parses as an export but its checksum differs. Unreadable and malformed
// files have texts of their own, so a test can tell at which stage an import stopped.
const std::string kChecksumFailed = "Checksum verification failed. File may be corrupted.";

// Fills just the three fields that enter the checksum; the others keep their defaults unless a
// test sets them.
FirewallRule named(std::string name, std::string action, std::string direction) {
  FirewallRule rule;
  rule.name = std::move(name);
  rule.action = std::move(action);
  rule.direction = std::move(direction);
  return rule;
}

// A directory iterator promises no order, so compare the result only where the folder should hold
// one name or none, or sort it first.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// The checksum is lower-case hexadecimal without leading zeros: the rule named "12" gives fifteen
// digits where the others give sixteen. An empty list has a checksum too, which the tests below
// use for exports without rules. The description and the enabled flag set on abc must not alter
// its value.
TEST(FirewallChecksum, GivesTheWorkedValuesWithoutPaddingOrOtherFields) {
  FirewallRule abc = named("abc", "allow", "inbound");
  abc.description = "not part of it";
  abc.enabled = false;
  const struct {
    std::vector<FirewallRule> rules;
    const char* checksum;
  } cases[] = {
      {{}, "d1fba762150c532c"},
      {{abc}, "f17f0a8b1cdaf108"},
      {{named("12", "allow", "inbound")}, "4b6dbceef5f2909"},
  };
  for (const auto& c : cases) EXPECT_EQ(network::rules_checksum(c.rules), c.checksum);
  // The same two rules in the other order must differ, so the checksum also guards the order of
  // the rules.
  EXPECT_NE(network::rules_checksum({{named("a", "b", "c"), named("d", "e", "f")}}),
            network::rules_checksum({{named("d", "e", "f"), named("a", "b", "c")}}));
}

class FirewallExport : public ScriptedFirewall {
 protected:
  // A quarter of a second shows that exported times are written with three decimals, as ".250".
  ScopedFake<FixedClock> clock_{platform::parse_rfc3339("2026-03-04T05:06:07.25Z").value()};
  TempFolder folder_;
};

TEST_F(FirewallExport, WritesThePrettyLayoutAndAnswersTheSameDocument) {
  on(kListRun, netsh_fixture("rules-listing.txt"));
  const fs::path file = folder_.path() / "firewall-rules.json";
  std::ostringstream diagnostics;
  // The first export calls the function directly, because only then can the test hold the
  // diagnostics stream. The second goes through the command and checks its reply.
  auto exported = network::export_firewall_rules(file.string(), diagnostics);
  ASSERT_TRUE(exported) << exported.error();
  EXPECT_EQ(diagnostics.str(), "Exported 4 firewall rules to " + file.string() + "\n");
  const std::string text = read_file(file);
  // Each listing gives rules new random ids, so these are masked before the text is compared with
  // the fixture, byte for byte.
  EXPECT_EQ(test::TextPattern(test::kUuidV4Pattern).replace_all(text, "<id>"),
            netsh_fixture("export-layout.json"));
  // The answer must equal what was written, ids included; listing the rules again for the reply
  // would break this.
  EXPECT_EQ(ipc::encode(*exported), Json::parse(text));

  const Json reply = success("export_firewall_rules", {{"filePath", file.string()}});
  // This second export has new rule ids but the same checksum, since ids do not enter it.
  EXPECT_EQ(reply["checksum"], exported->checksum);
  EXPECT_EQ(reply["exported_at"], "2026-03-04T05:06:07.250+00:00");
  EXPECT_EQ(reply["rules"].size(), 4u);
}

TEST_F(FirewallExport, ReplacesAnExistingFileWholeAndLeavesNothingElse) {
  on(kListRun, "");
  const fs::path file = folder_.path() / "rules.json";
  // The old content is far longer than the new. A write that did not cut the file would leave x's
  // after the closing brace.
  write_file(file, std::string(100000, 'x'));
  EXPECT_EQ(success("export_firewall_rules", {{"filePath", file.string()}})["checksum"],
            "d1fba762150c532c");
  // A listing without rules is still a complete export, with an empty array and the checksum of no
  // rules. No newline follows the last brace.
  EXPECT_EQ(read_file(file),
            "{\n  \"version\": \"1.0\",\n  \"exported_at\": \"2026-03-04T05:06:07.250+00:00\",\n"
            "  \"rules\": [],\n  \"checksum\": \"d1fba762150c532c\"\n}");
  // The folder must hold the target alone, with no temporary file left beside it.
  EXPECT_EQ(files_in(folder_.path()), std::vector<std::string>{"rules.json"});
}

TEST_F(FirewallExport, AFailedExportWritesNothingAndKeepsTheOldFile) {
  on(kListRun, netsh_fixture("rules-listing.txt"));
  // The export does not create missing parent folders, and a path that is itself a folder is
  // refused as well.
  EXPECT_EQ(failure("export_firewall_rules",
                    {{"filePath", (folder_.path() / "missing" / "rules.json").string()}}),
            "Failed to write file: No such file or directory");
  EXPECT_EQ(failure("export_firewall_rules", {{"filePath", folder_.path().string()}}),
            "Failed to write file: Is a directory");
  EXPECT_TRUE(files_in(folder_.path()).empty());

  const fs::path kept = folder_.path() / "kept.json";
  write_file(kept, "old");
  // Here the listing fails, not the write. The old file must survive, so the rules have to be in
  // hand before the target is touched.
  netsh().fail("netsh", kListRun, platform::ToolFailure::CannotStart, "gone");
  EXPECT_EQ(failure("export_firewall_rules", {{"filePath", kept.string()}}),
            "Failed to get firewall rules: gone");
  EXPECT_EQ(read_file(kept), "old");
}

// Imports through the emulated netsh, elevated, from files written in the test's own folder.
class FirewallImport : public EmulatedFirewall {
 protected:
  // The emulated netsh adds rules only with administrator rights; without this, every imported
  // rule would count as skipped.
  FirewallImport() { elevate(); }

  fs::path write(const std::string& name, const std::string& text) {
    const fs::path file = files_.path() / name;
    write_file(file, text);
    return file;
  }
  // Parses the file and not the command's reply, so a test sees just what an import of
  // exported.json will read.
  Json exported_document() {
    const fs::path file = files_.path() / "exported.json";
    success("export_firewall_rules", {{"filePath", file.string()}});
    return Json::parse(read_file(file));
  }
  // An import counts as a success even when rules are skipped, so callers must look at the counts
  // in the reply.
  Json import(const fs::path& file, bool merge = true) {
    return success("import_firewall_rules", {{"filePath", file.string()}, {"merge", merge}});
  }
  // For files refused as a whole, where the command itself fails and gives no counts.
  std::string refused(const fs::path& file) {
    return failure("import_firewall_rules", {{"filePath", file.string()}, {"merge", true}});
  }
  int active_rules() { return success("get_firewall_status")["active_rules"]; }

  // Kept apart from the base fixture's folder_, which holds the emulated state and which one test
  // freezes.
  TempFolder files_;
};

// The import does not look for rules that already exist: the same fifty names are added a second
// time and the active count grows by fifty. Fifty is also where a listing stops, so an export
// holds no more.
TEST_F(FirewallImport, TheSeededExportImportsWholeAndAddsItsRulesAgain) {
  const int before = active_rules();
  const Json document = exported_document();
  ASSERT_EQ(document["rules"].size(), 50u);
  const Json result = import(files_.path() / "exported.json");
  EXPECT_EQ(result, Json::parse(R"({"success": true, "imported": 50, "skipped": 0, "total": 50,
                                    "message": "Successfully imported 50 rules"})"));
  EXPECT_EQ(active_rules(), before + 50);
}

TEST_F(FirewallImport, OnlyNamesActionsDirectionsAndTheirOrderAreChecksummed) {
  std::vector<FirewallRule> rules = {named("Block Telnet", "block", "inbound"),
                                     named("Allow Web", "allow", "outbound")};
  rules[0].protocol = "tcp";
  rules[0].local_port = "23";
  rules[1].protocol = "any";
  const Json document =
      ipc::encode(network::FirewallExport{"1.0", "x", rules, network::rules_checksum(rules)});
  // Each edit starts from a fresh copy and keeps the checksum of the unedited rules. The file is
  // overwritten every time, so use it before the next call.
  auto edited = [&](const std::function<void(Json&)>& edit) {
    Json copy = document;
    edit(copy);
    return write("edited.json", ipc::to_pretty(copy));
  };
  // Each of these touches a checksummed part: a name, an action, a direction, the order of the
  // rules or their number.
  const std::function<void(Json&)> breaking[] = {
      [](Json& d) { d["rules"][1]["name"] = "Renamed"; },
      [](Json& d) { d["rules"][1]["action"] = "block"; },
      [](Json& d) { d["rules"][1]["direction"] = "inbound"; },
      [](Json& d) { std::swap(d["rules"][0], d["rules"][1]); },
      [](Json& d) { d["rules"].erase(d["rules"].begin()); },
  };
  for (const auto& edit : breaking) EXPECT_EQ(refused(edited(edit)), kChecksumFailed);

  // These leave the checksum valid, so a matching checksum does not mean that ports, protocol or
  // times are unchanged. They also show how lenient the reader is: times are not parsed, the
  // version is not compared, remote_port may be absent and unknown keys are ignored.
  const std::function<void(Json&)> passing[] = {
      [](Json& d) { d["rules"][0]["id"] = "any id"; },
      [](Json& d) { d["rules"][0]["enabled"] = false; },
      [](Json& d) { d["rules"][0]["protocol"] = "udp"; },
      [](Json& d) { d["rules"][0]["local_port"] = "2323"; },
      [](Json& d) { d["rules"][0]["description"] = "edited"; },
      [](Json& d) { d["rules"][0]["created_at"] = "not a time"; },
      [](Json& d) { d["rules"][0].erase("remote_port"); },
      [](Json& d) {
        d["rules"][0]["extra"] = {1, 2};
      },
      [](Json& d) { d["version"] = "9"; },
      [](Json& d) { d["exported_at"] = ""; },
      [](Json& d) { d["comment"] = "ignored"; },
  };
  // Every pass adds both rules again, so the name Block Telnet ends up on many rules. The search
  // below finds the one from the fourth edit; port 23 of the others cannot match "2323".
  for (const auto& edit : passing) EXPECT_EQ(import(edited(edit))["imported"], 2);
  // The edited values are what is added.
  EXPECT_NE(netsh_output({"advfirewall", "firewall", "show", "rule", "name=Block Telnet"})
                .find("LocalPort:                            2323\r\n"),
            std::string::npos);
}

TEST_F(FirewallImport, RefusesFilesItCannotReadOrThatAreNotAnExport) {
  // Left open after the rules so that each case can supply its own checksum and closing brace.
  const std::string empty_export = R"({"version": "1.0", "exported_at": "x", "rules": [],)";
  const std::string little_snitch =
      "{\n  \"name\": \"Halvorix Recommended Rules\",\n  \"description\": \"d\",\n"
      "  \"denied-remote-notes\": \"Blocked by Halvorix policy\",\n  \"rules\": [\n    {\n"
      "      \"action\": \"allow\",\n      \"direction\": \"outgoing\",\n"
      "      \"process\": \"any\",\n      \"remote-hosts\": \"api.openai.com\",\n"
      "      \"ports\": \"443\",\n      \"protocol\": \"tcp\",\n      \"notes\": \"n\"\n    }\n"
      "  ]\n}";
  // One byte over the limit, so that the size and not the content decides the refusal.
  test::write_sparse_file(files_.path() / "huge.json", "{", network::kMaxImportBytes + 1);
  fs::create_directory(files_.path() / "folder");
  const struct {
    fs::path file;
    std::string failure;
  } cases[] = {
      {write("upper.json", empty_export + R"( "checksum": "D1FBA762150C532C"})"), kChecksumFailed},
      {write("padded.json", empty_export + R"( "checksum": "0d1fba762150c532c"})"),
       kChecksumFailed},
      {write("no-checksum.json",
             "{\n  \"version\": \"1.0\",\n  \"exported_at\": \"x\",\n"
             "  \"rules\": []\n}"),
       "Invalid file format: missing field `checksum` at line 5 column 1"},
      {write("twice.json", R"({"version": "1.0", "version": "1.0", "exported_at": "x"})"),
       "Invalid file format: duplicate field `version` at line 1 column 28"},
      {write("trailing.json", empty_export + R"( "checksum": "d1fba762150c532c"} x)"),
       "Invalid file format: parse error at line 1, column 85: syntax error while parsing value - "
       "invalid literal; last read: '\"d1fba762150c532c\"} x'; expected end of input"},
      {write("little-snitch.json", little_snitch),
       "Invalid file format: missing field `id` at line 14 column 5"},
      {write("latin1.json", "{\"version\": \"caf\xE9\"}"),
       "Failed to read file: stream did not contain valid UTF-8"},
      {files_.path() / "missing.json", "Failed to read file: No such file or directory"},
      {files_.path() / "folder", "Failed to read file: Is a directory"},
      {files_.path() / "huge.json", "Failed to read file: File too large"},
  };
  const int before = active_rules();
  for (const auto& c : cases) EXPECT_EQ(refused(c.file), c.failure) << c.file;
  // Compared once after all the cases, so a rule added by any refused file would show.
  EXPECT_EQ(active_rules(), before);

  // The same text with the right checksum is accepted, which pins the first two refusals on the
  // checksum alone. No rules at all is a success with zero counts.
  EXPECT_EQ(import(write("empty.json", empty_export + R"( "checksum": "d1fba762150c532c"})")),
            Json::parse(R"({"success": true, "imported": 0, "skipped": 0, "total": 0,
                            "message": "Successfully imported 0 rules"})"));
}

// The checksum is computed over the unsuitable names too, so the file passes as a whole and each
// rule is then judged by itself. "all" would address every rule in netsh and a line break could
// imitate netsh output; both are skipped without failing the import.
TEST_F(FirewallImport, CountsRefusedRulesAsSkippedAndNeverRemovesARule) {
  std::vector<FirewallRule> rules = {named("Allowed rule", "allow", "inbound"),
                                     named("all", "block", "outbound"),
                                     named("Line\nbreak", "block", "inbound")};
  for (auto& rule : rules) rule.protocol = "any";
  const network::FirewallExport document{"1.0", "x", rules, network::rules_checksum(rules)};
  const fs::path file = write("unsafe.json", network::firewall_export_text(document));
  const int before = active_rules();
  const Json result = import(file, /*merge=*/false);
  EXPECT_EQ(result["imported"], 1);
  EXPECT_EQ(result["skipped"], 2);
  EXPECT_EQ(active_rules(), before + 1) << "merge false removes nothing";
}

// netsh runs once a rule, yet the emulated firewall's state is read and written once for the
// whole file: an import costs time in proportion to its rules, not to their square.
TEST_F(FirewallImport, ReadsAndWritesTheEmulatedStateOnceForAllItsRules) {
  constexpr int kRules = 2000;
  std::vector<FirewallRule> rules;
  // The port grows with the index, so each rule can be told apart: rule 1999 has port 1024 + 1999
  // = 3023.
  for (int i = 0; i < kRules; ++i) {
    rules.push_back(named("Imported rule " + std::to_string(i), i % 2 ? "allow" : "block",
                          i % 3 ? "inbound" : "outbound"));
    rules.back().protocol = "tcp";
    rules.back().local_port = std::to_string(1024 + i);
  }
  const fs::path file =
      write("many.json",
            network::firewall_export_text({"1.0", "x", rules, network::rules_checksum(rules)}));
  const int before = active_rules();
  // The watch starts after the first status call and is read before the next one, since each of
  // those reads the state too and would raise the count of opens.
  FileAccessWatch watch(state().file());
  EXPECT_EQ(import(file)["imported"], kRules);
  const FileAccessWatch::Counts counts = watch.take();
  EXPECT_EQ(counts.opens, 1u) << "reads of the state";
  EXPECT_EQ(counts.replacements, 1u) << "writes of the state";
  EXPECT_TRUE(counts.complete);
  EXPECT_EQ(active_rules(), before + kRules);
  // Finding the last rule with its own port shows that the single write carried the whole batch.
  EXPECT_NE(netsh_output({"advfirewall", "firewall", "show", "rule", "name=Imported rule 1999"})
                .find("LocalPort:                            3023\r\n"),
            std::string::npos);
}

TEST_F(FirewallImport, RulesWhoseStateCannotBeWrittenCountAsSkipped) {
  std::vector<FirewallRule> rules = {named("First", "allow", "inbound"),
                                     named("Second", "block", "outbound")};
  const fs::path file =
      write("two.json",
            network::firewall_export_text({"1.0", "x", rules, network::rules_checksum(rules)}));
  const int before = active_rules();
  // The folder is frozen, not just the file, because the state is saved by replacing the file,
  // which needs a change in its folder. The guard is a local, so it ends before the fixture's
  // folder is removed.
  ScopedImmutable frozen(state().file().parent_path());
  if (!frozen.active()) GTEST_SKIP() << "the file system has no immutable flag";
  EXPECT_EQ(import(file), Json::parse(R"({"success": true, "imported": 0, "skipped": 2,
                                          "total": 2, "message": "Successfully imported 0 rules"})"));
  // Reading still works while the folder is frozen, and the count shows that nothing was half
  // saved.
  EXPECT_EQ(active_rules(), before);
}

TEST_F(FirewallImport, WithoutAdministratorRightsEveryRuleIsSkipped) {
  const Json document = exported_document();
  // The rights are dropped only after the export. The import then fails rule by rule and still
  // replies with success, so a caller learns of the refusal from the skipped count alone.
  ASSERT_TRUE(state().set_elevated(false));
  EXPECT_EQ(import(files_.path() / "exported.json"),
            Json::parse(R"({"success": true, "imported": 0, "skipped": 50, "total": 50,
                            "message": "Successfully imported 0 rules"})"));
}

}  // namespace
}  // namespace hx::test
