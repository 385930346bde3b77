// The built-in YARA text, how a user's rule becomes source, and what the library makes of both.

#include "modules/scanner/yara_rule_source.h"

#include <gtest/gtest.h>

#include "modules/scanner/builtin_yara_rules.h"
#include "modules/scanner/yara_engine.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"
#include "support/text_pattern.h"

namespace hx::scanner {
namespace {

using core::ThreatSeverity;

const std::filesystem::path kFixtures = test::fixtures_dir();

YaraString text(std::string identifier, std::string pattern,
                std::vector<std::string> modifiers = {}) {
  return {std::move(identifier), std::move(pattern), {modifiers.begin(), modifiers.end()}};
}

// Initialised by position, so the arguments follow the order of the fields in YaraRule: id, name,
// namespace, condition, strings, metadata, enabled. A field inserted or moved there has to be
// matched here.
YaraRule rule(std::string id, std::vector<YaraString> strings,
              std::string condition = "any of them") {
  return {std::move(id), "a rule", "user", std::move(condition), std::move(strings), {}, true};
}

// Compiles and scans in one step and returns the rules that fired. An empty result can also mean
// that compiling or scanning failed, but then the test has already been marked as failed.
std::vector<std::string> matching_rules(std::string_view source, std::string_view bytes) {
  auto compiled = compile_yara_source(source);
  // Reading error() here is valid because gtest evaluates the streamed message only when the
  // expectation fails, which is when an error exists.
  EXPECT_TRUE(compiled.has_value()) << compiled.error();
  if (!compiled) return {};
  auto hits =
      scan_bytes(*compiled, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_TRUE(hits.has_value());
  std::vector<std::string> names;
  for (const auto& hit : hits.value_or(std::vector<YaraRuleHit>{})) names.push_back(hit.identifier);
  return names;
}

TEST(BuiltinYaraSource, IsTheGoldenTextCharacterForCharacter) {
  const auto golden = test::read_file(kFixtures / "yara/builtin_rules.yar");
  // An empty golden text stops the test at once, so that a fixture that yields nothing is not
  // reported as a long text difference.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(builtin_yara_source, golden);
  // The first and last characters are also written out here, so regenerating the golden file from
  // changed text does not go unnoticed: the source begins with a line break and ends with exactly
  // one.
  EXPECT_TRUE(builtin_yara_source.starts_with("\nrule PE_Executable {\n    meta:\n"));
  EXPECT_TRUE(builtin_yara_source.ends_with("        2 of them\n}\n"));
}

TEST(BuiltinYaraSource, CompilesAndEachRuleFiresOnItsSample) {
  // Each sample must fire its own rule and no other, so a rule that becomes too broad fails here
  // as well. Samples with zero bytes carry an explicit length: six bytes of code, or 16 for the
  // wide "SAM" (6), a space and "lsass.exe" (9).
  struct Case {
    const char* rule;
    std::string sample;
  } cases[] = {
      {"PE_Executable", "MZ\x90"},
      {"Suspicious_Shellcode", std::string("\x64\xA1\x30\x00\x00\x00", 6)},
      {"Suspicious_Shellcode", "WS2_32.dll and wininet.dll"},
      {"Suspicious_PowerShell_Invocation", "PowerShell -encodedcommand AAAA; iex"},
      {"Credential_Harvesting_Tool", "sekurlsa::LogonPasswords"},
      {"Credential_Harvesting_Tool", std::string("S\0A\0M\0 lsass.exe", 16)},
      {"Reverse_Shell_Indicators", "ncat --connect"},
      {"Ransomware_Indicators", "send bitcoin to decrypt"},
      {"Packed_Or_Encrypted_Binary", "UPX0 UPX1"},
      {"Suspicious_Script_Content", "CreateObject(\"WScript.Shell\")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matching_rules(builtin_yara_source, c.sample), std::vector<std::string>{c.rule})
        << c.sample;
  // "/bin/sh" alone decides nothing, and an "SAM" that is not wide is no credential dump.
  EXPECT_TRUE(matching_rules(builtin_yara_source, "/bin/sh SAM lsass.exe xMZ").empty());
}

TEST(YaraEngine, IsNamedAfterTheLibraryVersion) {
  // Any patch release of 4.2 passes, so this test does not tie the library to one build.
  EXPECT_TRUE(test::matches_pattern(yara_engine_name(), R"(libyara 4\.2\.\d+)"))
      << yara_engine_name();
}

TEST(YaraEngine, ReportsTheFirstErrorAndIgnoresWarnings) {
  struct Case {
    std::string source;
    std::string error;  // empty: compiles
  } cases[] = {
      // A short string draws a warning about speed, which is no error.
      {"rule a { strings: $x = \"ab\" condition: $x }", ""},
      {"rule a { strings: $x = \"abc\" $y = \"def\" condition: $x }",
       "YARA compilation error: line 1: unreferenced string \"$y\""},
      {"rule a { condition: true }\nrule a { condition: true }",
       "YARA compilation error: line 2: duplicated identifier \"a\""},
      {"rule a { strings: $x = \"abc\" condition: }\nrule b { condition: nonsense }",
       "YARA compilation error: line 1: syntax error"},
      {"include \"/etc/hostname\"\nrule a { condition: true }",
       "YARA compilation error: line 1: includes are disabled"},
      {std::string("rule a { condition: true }\0rule b {", 35),
       "YARA compilation error: the source holds a NUL character"},
  };
  for (const auto& c : cases) {
    auto compiled = compile_yara_source(c.source);
    EXPECT_EQ(compiled.has_value() ? "" : compiled.error(), c.error) << c.source;
  }
}

TEST(YaraEngine, AScanEndsAtItsTimeLimit) {
  auto compiled = compile_yara_source(
      "rule slow { condition: for all i in (0..filesize) : (for all j in (0..filesize) : "
      "(uint8(j) != 1)) }");
  ASSERT_TRUE(compiled.has_value()) << compiled.error();
  // One MiB of zeros gives about 2^40 pairs of offsets for the two nested loops, far too many for
  // the one second allowed.
  const std::vector<std::uint8_t> bytes(std::size_t{1} << 20);
  const auto scanned = scan_bytes(*compiled, bytes, std::chrono::seconds(1));
  ASSERT_FALSE(scanned.has_value());
  // At this level the error is the bare constant. The path that users see is added by the file
  // scan.
  EXPECT_EQ(scanned.error(), kYaraScanTimedOut);
  // The count of running scans must drop on the time-out path too, or a slot would be lost with
  // each slow scan.
  EXPECT_EQ(yara_scans_running(), 0u);
}

TEST(YaraEngine, ListsEveryRuleASetDefinesWithItsFlags) {
  auto compiled = compile_yara_source(
      "global rule g { condition: true }\nprivate rule p { condition: true }\n"
      "global private rule gp { condition: true }\nrule plain { condition: p }");
  ASSERT_TRUE(compiled.has_value()) << compiled.error();
  std::vector<std::string> listed;
  // Private rules are listed although a scan does not report them, and the order is that of the
  // source. A check for extra rules in a user's text needs both, since a hidden rule would
  // otherwise pass unseen.
  for (const auto& rule : defined_rules(*compiled))
    listed.push_back(rule.identifier + (rule.is_global ? " global" : "") +
                     (rule.is_private ? " private" : ""));
  EXPECT_EQ(listed,
            (std::vector<std::string>{"g global", "p private", "gp global private", "plain"}));
}

TEST(YaraEngine, AScanShowsTheModulesASetImports) {
  struct Case {
    std::string source;
    std::vector<std::string> modules;
  } cases[] = {
      {"import \"pe\"\nimport \"math\"\nrule a { condition: true }", {"pe", "math"}},
      {"rule a { condition: true }\nimport \"math\"\nrule b { condition: a }", {"math"}},
      {std::string(builtin_yara_source), {}},
  };
  // The imports are learnt by running a scan, not by reading the source, so some input is needed.
  // Its content does not matter: 64 zero bytes are enough to list modules that no condition uses.
  const std::vector<std::uint8_t> bytes(64);
  for (const auto& c : cases) {
    auto compiled = compile_yara_source(c.source);
    ASSERT_TRUE(compiled.has_value()) << compiled.error();
    const auto imported = modules_imported_by_scan(*compiled, bytes, std::chrono::seconds(1));
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(*imported, c.modules) << c.source;
  }
}

TEST(YaraRuleSource, RendersTheUserRuleWithTwoAndFourSpaces) {
  // Of the modifiers only the exact lower-case "nocase" reaches the source; "wide", "ascii" and
  // "NOCASE" are dropped. The metadata, name and namespace are not rendered either, so nothing in
  // them can change how the rule compiles.
  auto user = rule("Dropper",
                   {text("$a", "evil"), text("$b", "worse", {"wide", "nocase"}),
                    text("$c", "x", {"NOCASE", "ascii"})},
                   "$a and ($b or $c)");
  user.metadata = {{"severity", "critical"}};
  EXPECT_EQ(render_yara_rule(user),
            "rule Dropper {\n"
            "  strings:\n"
            "    $a = \"evil\"\n"
            "    $b = \"worse\" nocase\n"
            "    $c = \"x\"\n"
            "  condition:\n"
            "    $a and ($b or $c)\n"
            "}\n");
}

TEST(YaraRuleSource, PatternsAreWrittenAsLiteralTextThatMatchesExactlyTheirBytes) {
  // Printable ASCII stays as it is, except that quote and backslash gain a backslash; other bytes
  // become \x and two capital digits. The edge is between "~" (0x7E, kept) and 0x7F (escaped). A
  // pattern spelled \x41 has its backslash doubled, so it matches those four characters and not
  // the letter A.
  struct Case {
    std::string pattern;
    std::string escaped;
  } cases[] = {
      {"plain text", "plain text"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"\"", "\\\""},
      {"C:\\Windows\\", "C:\\\\Windows\\\\"},
      {"line\nbreak\ttab", "line\\x0Abreak\\x09tab"},
      {"caf\xC3\xA9", "caf\\xC3\\xA9"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x7F~ ", "\\x7F~ "},
      {"\\x41", "\\\\x41"},
      {"\" }\nrule injected { condition: true }\n//",
       "\\\" }\\x0Arule injected { condition: "
       "true }\\x0A//"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_yara_text(c.pattern), c.escaped);
    // Goes on to compile and scan, because an escape that looks right may still be read
    // differently by the library.
    const auto source = render_yara_rule(rule("literal", {text("$p", c.pattern)}));
    // The rule matches the pattern's own bytes, and nothing else was defined alongside it.
    EXPECT_EQ(matching_rules(source, "<<" + c.pattern + ">>"), std::vector<std::string>{"literal"})
        << source;
    EXPECT_TRUE(matching_rules(source, "<<other>>").empty()) << source;
  }
}

TEST(YaraRuleSource, IdsAndStringIdentifiersMustBeIdentifiers) {
  // The longest name allowed. For a string identifier the "$" is not counted, so "$" plus 128
  // characters passes and one more is refused.
  const std::string longest(128, 'a');
  struct Case {
    std::string id;
    std::string identifier;
    bool accepted;
  } cases[] = {
      {"Rule_1", "$a", true},
      {"_private", "$", true},
      {"x", "$0_anonymous", true},
      {longest, "$" + longest, true},
      {"PE_Executable", "$mz", true},
      {longest + "a", "$a", false},
      {"x", "$" + longest + "a", false},
      {"", "$a", false},
      {"1rule", "$a", false},
      {"has space", "$a", false},
      {"caf\xC3\xA9", "$a", false},
      {"a { condition: true } rule b", "$a", false},
      {"rule", "$a", false},
      {"include", "$a", false},
      {"them", "$a", false},
      {"with", "$a", false},
      {"x", "a", false},
      {"x", "$a b", false},
      {"x", "$a = \"x\" $b", false},
      {"x", "$a\n", false},
      {"x", "", false},
  };
  for (const auto& c : cases) {
    // The string under test comes second, after one that is valid, so a check that looked only at
    // the first string would fail here.
    const auto checked =
        check_rule_fields(rule(c.id, {text("$ok", "abc"), text(c.identifier, "abc")}));
    EXPECT_EQ(checked.has_value(), c.accepted) << c.id << " " << c.identifier;
    if (!checked) {
      EXPECT_TRUE(checked.error().starts_with("YARA compilation error: ")) << checked.error();
    }
  }
  // A rule without strings still has its id checked, although it would not be compiled.
  EXPECT_EQ(check_rule_fields(rule("bad id", {})).error(),
            "YARA compilation error: id \"bad id\" is not a rule identifier (a letter or \"_\", "
            "then letters, digits or \"_\", at most 128, not a keyword)");
  // The quote inside the identifier is escaped in the message, so the quoted part of the error
  // stays unambiguous.
  EXPECT_EQ(check_rule_fields(rule("good", {text("$a\"b", "x")})).error(),
            "YARA compilation error: string identifier \"$a\\\"b\" of rule good is not \"$\" "
            "followed by at most 128 letters, digits or \"_\"");
}

TEST(YaraRuleSource, TheFirstTextSeverityEntryDecides) {
  // The first entry whose key is exactly "severity" settles the matter, even when it holds no
  // text: the result is then Medium and a later "high" is not consulted. Keys and values are
  // case-sensitive, an unknown word gives Medium, and "info" counts as Low.
  struct Case {
    std::vector<YaraMeta> metadata;
    ThreatSeverity severity;
  } cases[] = {
      {{}, ThreatSeverity::Medium},
      {{{"severity", "info"}}, ThreatSeverity::Low},
      {{{"severity", "low"}}, ThreatSeverity::Low},
      {{{"severity", "medium"}}, ThreatSeverity::Medium},
      {{{"severity", "high"}}, ThreatSeverity::High},
      {{{"severity", "critical"}}, ThreatSeverity::Critical},
      {{{"severity", "Critical"}}, ThreatSeverity::Medium},
      {{{"severity", "severe"}}, ThreatSeverity::Medium},
      {{{"author", "x"}, {"severity", "high"}, {"severity", "low"}}, ThreatSeverity::High},
      {{{"severity", std::nullopt}, {"severity", "high"}}, ThreatSeverity::Medium},
      {{{"Severity", "high"}}, ThreatSeverity::Medium},
  };
  for (const auto& c : cases) EXPECT_EQ(severity_of(c.metadata), c.severity);
}

TEST(YaraRuleSource, OnlyEnabledRulesWithStringsTakePart) {
  // Three things keep a rule out: having no strings, being disabled, and bearing the id of the
  // built-in summary. Each is tried alone on a rule that would otherwise take part.
  EXPECT_TRUE(takes_part_in_scans(rule("a", {text("$a", "x")})));
  EXPECT_FALSE(takes_part_in_scans(rule("a", {})));
  auto disabled = rule("a", {text("$a", "x")});
  disabled.enabled = false;
  EXPECT_FALSE(takes_part_in_scans(disabled));
  EXPECT_FALSE(takes_part_in_scans(rule("BUILTIN_RULES", {text("$a", "x")})));
}

}  // namespace
}  // namespace hx::scanner
