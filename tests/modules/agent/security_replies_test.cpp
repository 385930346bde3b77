// The readings of the model's security analysis and recommendation replies.

#include "modules/agent/security_replies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hx::agent {
namespace {

// "Severe" and the one-letter texts show that the reader passes values on as they are, without
// checking them against a list of grades.
const std::string kAnalysis =
    R"({"summary":"S","risk_level":"Severe","recommendations":["r1"],)"
    R"("threats_detected":[{"name":"N","severity":"high","description":"D","remediation":"R"}]})";

// Fences may be missing, unlabelled or doubled at either end. An analysis may also come as a plain
// array whose items are taken by position, and unknown keys are ignored in the object and in its
// threats.
TEST(SecurityReplies, AnAnalysisIsReadInsideItsFenceAndWithoutIt) {
  for (
      const std::string& reply : std::vector<std::string>{
          kAnalysis, "  ```json\n" + kAnalysis + "\n```\n", "```\n" + kAnalysis + "\n``````",
          "```json```json" + kAnalysis + "```", R"(["S","Severe",["r1"],[["N","high","D","R"]]])",
          R"({"extra":1,"summary":"S","risk_level":"Severe","recommendations":["r1"],)"
          R"("threats_detected":[{"name":"N","severity":"high","description":"D","remediation":"R","x":2}]})"}) {
    SCOPED_TRACE(reply);
    auto analysis = read_security_analysis(reply);
    // The lines below dereference the result, so a failed reading has to end the test here.
    ASSERT_TRUE(analysis) << analysis.error();
    EXPECT_EQ(analysis->summary, "S");
    EXPECT_EQ(analysis->risk_level, "Severe");
    EXPECT_EQ(analysis->recommendations, std::vector<std::string>{"r1"});
    ASSERT_EQ(analysis->threats_detected.size(), 1u);
    EXPECT_EQ(analysis->threats_detected[0].remediation, "R");
  }
}

// Each reply breaks one rule: text before the fence, a label in capitals, a missing key, a key
// given twice, text after the object, nothing at all, or a positional array with three items
// instead of four.
TEST(SecurityReplies, AnythingElseFailsShowingTheTrimmedReply) {
  const std::string missing = R"({"summary":"S","risk_level":"low","recommendations":[]})";
  const std::string repeated =
      R"({"summary":"S","summary":"T","risk_level":"low","recommendations":[],"threats_detected":[]})";
  for (const std::string& reply : std::vector<std::string>{
           "Here you go:\n```json\n" + kAnalysis + "\n```", "```JSON\n" + kAnalysis + "\n```",
           missing, repeated, kAnalysis + " trailing", std::string(""), R"(["S","low",[]])"}) {
    SCOPED_TRACE(reply);
    // The blanks added around the reply must be gone from the error, while the fence inside it
    // must still be there: the message shows the trimmed reply, not the part that was tried as
    // JSON.
    auto analysis = read_security_analysis("\n " + reply + " \n");
    ASSERT_FALSE(analysis);
    EXPECT_EQ(analysis.error(), "Failed to parse AI response. Raw response: " + reply);
  }
}

TEST(SecurityReplies, RecommendationsInEachOfTheirForms) {
  using Texts = std::vector<std::string>;
  // A bracketed part that parses as an array of texts wins, even with prose around it. A "]" that
  // comes only before the "[" gives no candidate. Blank lines are dropped before the stripping, so
  // "12", which is all numbering, stays as an empty text.
  const std::pair<std::string, Texts> cases[] = {
      {R"(["a","b"])", {"a", "b"}},
      {"```json\n[\"1\",\"2\",\"3\",\"4\",\"5\"]\n```", {"1", "2", "3", "4", "5"}},
      {"Sure:\n[\"x\"] hope it helps", {"x"}},
      // Without any "[": numbering, dashes and blanks taken off the front of each line.
      {"1. Patch often\r\n\n- 10 Backups\n* Keep the asterisk\n   \n",
       {"Patch often", "Backups", "* Keep the asterisk"}},
      {"   \n\u0663. Arabic-Indic\n\u00bd half\n\u216b twelve\n12",
       {"Arabic-Indic", "half", "twelve", ""}},
      {"  inner   \n", {"inner"}},
      // A candidate that is no array of texts: every non-empty line unchanged.
      {"See [1] for details\n1. Patch\n2. Back up",
       {"See [1] for details", "1. Patch", "2. Back up"}},
      {"Start [\"open\"", {"Start [\"open\""}},
      {"Done] then [\n1. x", {"Done] then [", "1. x"}},
      {"[1, 2]", {"[1, 2]"}},
      {"", {}},
  };
  for (const auto& [reply, texts] : cases) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(read_recommendations(reply), texts);
  }
}

TEST(SecurityReplies, ThePromptHoldsTheContextAsItsFourthLine) {
  const std::string prompt = security_analysis_prompt("ports 22 and 3389\nopen");
  // The introduction, a blank line and "Context:" come first, which makes the context the fourth
  // line. Its own line break is kept as it is.
  EXPECT_TRUE(prompt.starts_with(
      "You are a cybersecurity expert AI assistant. Analyze the following security context and "
      "provide a detailed security analysis.\n\nContext:\nports 22 and 3389\nopen\n\nProvide"));
  EXPECT_TRUE(prompt.ends_with("    ]\n}\n\nRespond ONLY with the JSON, no other text."));
  EXPECT_NE(prompt.find("\n            \"remediation\": \"How to fix/mitigate\"\n        }\n"),
            std::string::npos);
  // The prompt does not end in a line break, so 21 breaks make 22 lines. One break belongs to the
  // two-line context, which leaves 21 lines for a context of one line.
  EXPECT_EQ(std::ranges::count(prompt, '\n'), 21);  // 21 lines, one of them the context's two
}

}  // namespace
}  // namespace hx::agent
