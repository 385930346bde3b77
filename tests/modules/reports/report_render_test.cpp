// Assembling a report: the summary, the rounding of scores, the escaping, the JSON text and the
// store, with the host name from a scripted `hostname`.

#include "modules/reports/report_render.h"

#include <gtest/gtest.h>

#include "fakes/fake_tool_runner.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/encode.h"
#include "ipc/json.h"
#include "modules/reports/report_store.h"
#include "platform/time_text.h"
#include "support/process_resets.h"

namespace hx::reports {
namespace {

// Only the status, the score and the number of findings matter to the summary, so the texts are
// fixed and each finding is the same word.
ReportSection section(std::string status, float score, std::size_t findings) {
  return {"Area", std::move(status), std::vector<std::string>(findings, "seen"), {"do"}, score};
}

TEST(ReportRender, EscapesTheFourCharactersInOrder) {
  // The ampersand has to be replaced first; done later, it would escape the & of an &lt; just
  // written. The apostrophe is left as it is.
  EXPECT_EQ(html_escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
  // Text that already looks escaped is escaped again, so the page shows exactly what the field
  // held.
  EXPECT_EQ(html_escape("&amp;"), "&amp;amp;");
  EXPECT_EQ(html_escape(""), "");
}

TEST(ReportRender, WholeScoresRoundTiesToEven) {
  // A half goes to the even neighbour: 77.5 gives 78, but 72.5 gives 72 and 82.5 gives 82. These
  // halves are exact in a float, so they are true ties.
  const struct {
    float score;
    const char* text;
  } cases[] = {{77.5f, "78"}, {72.5f, "72"}, {82.5f, "82"}, {0, "0"},
               {99.4f, "99"}, {100, "100"},  {65.6f, "66"}};
  for (const auto& c : cases) EXPECT_EQ(whole_score_text(c.score), c.text) << c.score;
}

// The text is written straight from the fields; the value tree's pretty form is the oracle.
TEST(ReportRender, TheJsonTextIsTheValueTreesWithJsonContentEmpty) {
  GeneratedReport empty;
  // Gathers the values that are hard to write: quotes, a backslash, a tab, a control byte, a line
  // break, an invalid UTF-8 byte, a four-byte character and a score with many decimals. The old
  // json_content must not reach the text.
  GeneratedReport full{
      "id-1",
      "T \"q\"",
      "GDPR",
      "2026-01-02 03:04:05 UTC",
      "Halvorix on h\\x",
      {section("PASS", 100, 0),
       section("FAIL", 33.333336f, 3),
       {"\xC3\xA9\t\x01", "WARN", {"a\nb", "\xFF bad"}, {}, 72.5f, "This computer"}},
      {77.5f, 3, 3, "Partially Compliant"},
      "<p>\xF0\x9F\x9B\xA1 \u2014</p>\n",
      "old"};
  // Leaves the first section with both lists empty, to cover how empty arrays are printed.
  full.sections[0].recommendations.clear();
  for (const GeneratedReport* report : {&empty, &full}) {
    GeneratedReport expected = *report;
    expected.json_content.clear();
    EXPECT_EQ(report_json_text(*report), ipc::to_pretty(ipc::encode(expected)));
  }
}

TEST(ReportRender, SummaryCountsFindingsAndAveragesScores) {
  // The critical count adds up the findings of FAIL sections only: 2 of the 5 in the third case.
  // The overall score is the plain average, (90 + 65) / 2 = 77.5, and no sections at all give 0
  // instead of a division by zero.
  const struct {
    std::vector<ReportSection> sections;
    ReportSummary summary;
  } cases[] = {
      {{}, {0, 0, 0, "Non-Compliant"}},
      {{section("PASS", 90, 1), section("WARN", 65, 1)}, {77.5f, 0, 2, "Partially Compliant"}},
      {{section("WARN", 80, 3), section("FAIL", 100, 2)}, {90, 2, 5, "Compliant"}},
      {{section("FAIL", 40, 1), section("PASS", 59, 1)}, {49.5f, 1, 2, "Non-Compliant"}},
  };
  for (const auto& c : cases) {
    const auto summary = summarize(c.sections);
    EXPECT_EQ(summary.overall_score, c.summary.overall_score);
    EXPECT_EQ(summary.critical_findings, c.summary.critical_findings);
    EXPECT_EQ(summary.total_findings, c.summary.total_findings);
    EXPECT_EQ(summary.compliance_status, c.summary.compliance_status);
  }
}

class Rendering : public ::testing::Test {
 protected:
  // The store is shared by the whole process, so it is emptied around each test.
  Rendering() { reset_report_store(); }
  ~Rendering() override { reset_report_store(); }

  test::ScopedFake<test::FakeToolRunner> runner_;
  test::ScopedFake<test::FixedClock> clock_{*platform::parse_rfc3339("2026-03-02T12:00:05Z")};
};

TEST_F(Rendering, WritesThePageTheJsonTextAndStoresBoth) {
  // The spaces and the line end around the name must be trimmed before it enters generated_by.
  runner_->on("hostname", {}, "  DESKTOP-7Q2M4KD\r\n");
  const auto report = store_new_report(
      "T <1>", "GDPR", {section("PASS", 100, 1), {"A & B", "FAIL", {"x < y"}, {}, 55}});
  EXPECT_EQ(report.generated_by, "Halvorix on DESKTOP-7Q2M4KD");
  EXPECT_EQ(report.generated_at, "2026-03-02 12:00:05 UTC");
  EXPECT_EQ(report.id.size(), 36u);
  EXPECT_TRUE(report.html_content.starts_with("<!DOCTYPE html>"));
  EXPECT_TRUE(report.html_content.contains("<li>x &lt; y</li>"));
  EXPECT_TRUE(report.html_content.contains("<h2>2. A &amp; B</h2>"));
  EXPECT_TRUE(report.html_content.contains("<title>T &lt;1&gt;</title>"));
  EXPECT_TRUE(report.html_content.contains("style=\"color:#f59e0b\">78<"));  // 77.5, amber

  // Two-space indentation, floats with a fraction, json_content empty inside the text.
  EXPECT_TRUE(report.json_content.contains("\n  \"id\": \"" + report.id + "\""));
  EXPECT_TRUE(report.json_content.contains("\"score\": 100.0"));
  EXPECT_TRUE(report.json_content.contains("\"overall_score\": 77.5"));
  const auto json = ipc::parse_strict(report.json_content);
  ASSERT_TRUE(json);
  EXPECT_EQ((*json)["json_content"], "");
  EXPECT_EQ((*json)["html_content"], report.html_content);
  // Collects the keys in the order in which the parsed object keeps them, so the comparison below
  // fixes the order of the fields in the text.
  const auto keys = [&] {
    std::vector<std::string> names;
    for (const auto& [key, value] : json->items()) names.push_back(key);
    return names;
  }();
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "title", "framework", "generated_at", "generated_by",
                                      "sections", "summary", "html_content", "json_content"}));

  EXPECT_EQ(stored_report_html(report.id), report.html_content);
  EXPECT_EQ(stored_report_json(report.id), report.json_content);
}

TEST_F(Rendering, ANoSectionReportIsRedAndNonCompliant) {
  // Without a host name the report is still made; generated_by then ends after "on ".
  runner_->fail("hostname", {}, platform::ToolFailure::CannotStart);
  const auto report = store_new_report("Empty", "SOC", {});
  EXPECT_EQ(report.generated_by, "Halvorix on ");
  EXPECT_EQ(report.summary.compliance_status, "Non-Compliant");
  EXPECT_TRUE(report.html_content.contains("style=\"color:#ef4444\">0<"));
}

TEST_F(Rendering, InvalidUtf8BecomesTheReplacementCharacter) {
  runner_->on("hostname", {}, "host\xff\r\n");
  // The byte C3 opens a two-byte character, but the bracket after it cannot complete one. Only the
  // C3 is replaced and the bracket stays.
  const auto report = store_new_report("T", "F", {{"A", "PASS", {"bad \xc3("}, {}, 100}});
  EXPECT_EQ(report.generated_by, "Halvorix on host\uFFFD");
  EXPECT_EQ(report.sections[0].findings[0], "bad \uFFFD(");
  EXPECT_TRUE(ipc::parse_strict(report.json_content));
}

}  // namespace
}  // namespace hx::reports
