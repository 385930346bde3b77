// The dossier's reading of the vision model's content and what the severities make of a case.

#include "modules/agent/dossier_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hx::agent {
namespace {

// Exercises the pure text steps behind a dossier, without a server or clock: model content is read
// into findings, the findings' severities rate the case, and the same findings are rendered as
// prompt lines, summary notes and ids. Reading does not fail on odd content; it falls back to
// defaults or to one finding that holds the content. Severities are matched by exact lower-case
// spelling and upper-cased just for the prompt lines. The helper here fills in the remaining
// members with fixed values, so a test can vary the severity alone.
DossierFinding with_severity(std::string severity) {
  return {{}, {}, "info", "t", "", std::move(severity), 0.5};
}

TEST(DossierText, ContentIsReadAsOneArrayWhateverItsFences) {
  const std::string array =
      R"([{"category":"network","title":"Port","detail":"d","severity":"high","confidence":1}])";
  // Fences may be absent, untagged, repeated or unbalanced, and blanks around them, including a
  // no-break space, are ignored. Every variant must yield the same single finding.
  for (const std::string& content :
       {array, "```json\n" + array + "\n```", "```\n" + array + "\n```",
        "\u00a0 ```json```json\n" + array + "``````  \n", "```json```\n" + array}) {
    SCOPED_TRACE(content);
    const auto findings = read_findings(content);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].category, "network");
    EXPECT_EQ(findings[0].title, "Port");
    EXPECT_EQ(findings[0].severity, "high");
    EXPECT_EQ(findings[0].confidence, 1.0);
  }
}

TEST(DossierText, ContentThatIsNoSingleArrayIsOneFindingHoldingItWhole) {
  // Text before or after the array, an upper-case fence tag, a lone object and a trailing comma
  // each rule out reading it as an array. Empty content takes the same path.
  for (const std::string& content :
       {std::string("Here is what I saw: [] "), std::string("[] trailing"), std::string(""),
        std::string("```JSON\n[]\n```"), std::string("{\"category\":\"network\"}"),
        std::string("[1,]")}) {
    SCOPED_TRACE(content);
    const auto findings = read_findings(content);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].title, "Image analyzed");
    // The detail keeps the content as received, including outer blanks and fences, so nothing the
    // model said is lost.
    EXPECT_EQ(findings[0].detail, content);
    EXPECT_EQ(findings[0].category, "info");
    EXPECT_EQ(findings[0].severity, "info");
    EXPECT_EQ(findings[0].confidence, 0.5);
  }
}

TEST(DossierText, ElementsTakeTheirTextMembersAndDefaultsForTheRest) {
  // Elements that are not objects keep their place as default findings instead of being skipped.
  // Members of the wrong type count as missing: the string "0.9" gives confidence 0.5 and the
  // number 5 gives the title "Finding".
  const auto findings = read_findings(
      R"(["bare", 7, null, {"confidence":"0.9","title":5,"x":1},)"
      R"( {"category":"web","title":"T","detail":"D","severity":"Critical","confidence":0.25}])");
  ASSERT_EQ(findings.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(findings[i].category, "info");
    EXPECT_EQ(findings[i].title, "Finding");
    EXPECT_EQ(findings[i].detail, "");
    EXPECT_EQ(findings[i].severity, "info");
    EXPECT_EQ(findings[i].confidence, 0.5);
  }
  EXPECT_EQ(findings[4].category, "web");
  // An unlisted spelling is stored unchanged, neither lower-cased nor replaced by the default.
  EXPECT_EQ(findings[4].severity, "Critical");
  EXPECT_EQ(findings[4].confidence, 0.25);
}

TEST(DossierText, TheFirstSeverityPresentRatesTheCase) {
  struct Case {
    std::vector<std::string> severities;
    std::string risk;
    std::string classification;
  };
  // Rank decides, not position: "medium", "high", "low" rates HIGH although medium comes first.
  // Medium raises the risk text but leaves the classification at CONFIDENTIAL. Capitalized
  // severities match no rank, so the last case rates LOW.
  const Case cases[] = {
      {{}, "LOW \u2014 No immediate threats detected", "CONFIDENTIAL"},
      {{"medium", "low"}, "MODERATE \u2014 Items warrant further investigation", "CONFIDENTIAL"},
      {{"medium", "high", "low"},
       "HIGH \u2014 Significant security concerns identified",
       "CLASSIFIED"},
      {{"info", "high", "critical"}, "CRITICAL \u2014 Immediate action required", "TOP SECRET"},
      {{"Critical", "HIGH", "Medium"}, "LOW \u2014 No immediate threats detected", "CONFIDENTIAL"},
  };
  for (const auto& [severities, risk, classification] : cases) {
    std::vector<DossierFinding> findings;
    for (const auto& severity : severities) findings.push_back(with_severity(severity));
    const CaseRating rating = rate_case(findings);
    EXPECT_EQ(rating.risk_assessment, risk);
    EXPECT_EQ(rating.classification, classification);
  }
}

TEST(DossierText, FindingsTextNotesAndIds) {
  std::vector<DossierFinding> findings = {
      {"F-001", "x", "process", "PowerShell", "encoded", "critical", 0.9},
      {"F-002", "x", "web", "Tab", "", "hoch-stra\u00dfe", 0.1},
      with_severity("high")};
  // Lines are joined by newlines with none at the end, and an empty detail still leaves the colon
  // and space.
  EXPECT_EQ(
      findings_text(findings),
      "[CRITICAL] PowerShell (process): encoded\n[HOCH-STRASSE] Tab (web): \n[HIGH] t (info): ");
  EXPECT_EQ(findings_text({}), "");
  // The unknown severity is part of the total of 3 but is not counted as critical or high.
  EXPECT_EQ(analyst_notes(findings), "3 findings extracted. 1 critical, 1 high severity.");
  EXPECT_EQ(analyst_notes({}), "0 findings extracted. 0 critical, 0 high severity.");
  EXPECT_EQ(finding_id(1), "F-001");
  EXPECT_EQ(finding_id(999), "F-999");
  // Three digits is a minimum width, so the number grows past 999 without being cut.
  EXPECT_EQ(finding_id(1000), "F-1000");
}

}  // namespace
}  // namespace hx::agent
