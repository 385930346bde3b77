/*
 * Makes a finished report out of sections: the summary figures, an HTML page with its style built
 * in, and a JSON text, all kept in the report store. store_new_report sets the order: texts are
 * made valid UTF-8, the summary is counted, the page is rendered from both, and the JSON comes
 * last because it contains the page. Texts are stored unescaped and escaped only as they are
 * written, by the entity table for the page and by append_json_string for the JSON.
 */
#include "modules/reports/report_render.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "core/text/uuid.h"
#include "ipc/encode.h"
#include "ipc/json.h"
#include "ipc/json_string.h"
#include "modules/reports/report_store.h"
#include "modules/reports/report_tools.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "platform/markup_text.h"
#include "platform/time_text.h"
#include "platform/value_source.h"

namespace hx::reports {
namespace {

constexpr std::string_view kGreen = "#22c55e";
constexpr std::string_view kAmber = "#f59e0b";
constexpr std::string_view kRed = "#ef4444";

// Passed to fmt as an argument and not as part of the format string, so its braces stay single.
// The doubled backslashes leave CSS escapes such as \203A for the browser to resolve.
constexpr std::string_view kStyle =
    "*{box-sizing:border-box;margin:0;padding:0}"
    "body{font-family:'Segoe UI',system-ui,sans-serif;background:#0f172a;color:#e2e8f0;"
    "padding:2rem}"
    ".container{max-width:960px;margin:0 auto}"
    "header{text-align:center;padding-bottom:1.5rem;margin-bottom:1.5rem;"
    "border-bottom:2px solid #1e293b}"
    "h1{font-size:1.8rem;color:#38bdf8}"
    ".subtitle{color:#94a3b8;margin-top:.4rem}"
    ".meta{display:flex;justify-content:space-between;color:#64748b;font-size:.85rem;"
    "margin-top:1rem}"
    ".summary{display:grid;grid-template-columns:repeat(4,1fr);gap:1rem;margin-bottom:1.5rem}"
    ".summary-card,.section{background:#1e293b;border-radius:12px;padding:1.2rem}"
    ".summary-card .value{font-size:2rem;font-weight:bold}"
    ".summary-card .label{font-size:.8rem;text-transform:uppercase;color:#94a3b8;"
    "letter-spacing:.05em}"
    ".section{margin-bottom:1rem}"
    ".section-header{display:flex;align-items:center;gap:.8rem;margin-bottom:.8rem}"
    ".badge{color:#fff;font-weight:bold;font-size:.75rem;padding:.2rem .6rem;border-radius:6px}"
    ".score{color:#38bdf8;margin-left:auto}"
    ".source{color:#94a3b8;font-size:.8rem}"
    "h3{font-size:.95rem;text-transform:uppercase;color:#94a3b8;margin:.8rem 0 .4rem}"
    "ul{list-style:none}"
    "li{padding:.2rem 0 .2rem 1.2rem;position:relative}"
    "li::before{content:'\\203A';color:#38bdf8;position:absolute;left:0}"
    ".recs li::before{content:'\\2192';color:#22c55e}"
    "footer{text-align:center;color:#475569;font-size:.78rem;margin-top:2rem;padding-top:1rem;"
    "border-top:1px solid #1e293b}"
    "@media print{body{background:#fff;color:#1e293b}"
    ".summary-card,.section{background:#fff;border:1px solid #e2e8f0}"
    "h1{color:#0ea5e9}footer{color:#94a3b8}}";

std::string_view status_colour(std::string_view status) {
  if (status == "PASS") return kGreen;
  if (status == "WARN") return kAmber;
  // Red stands for FAIL and also for any status not named above.
  return kRed;
}

std::string_view score_colour(float score) {
  // The bounds are those summarize uses for its label and must change together with them, or the
  // colour and the words would disagree. A NaN score fails both comparisons and comes out red.
  if (score >= 80) return kGreen;
  if (score >= 50) return kAmber;
  return kRed;
}

// Single quotes are not replaced, so escaped text may stand between tags or in a double-quoted
// attribute, but not in a single-quoted one.
constexpr platform::CharacterEntity kHtmlEntities[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};

// What the findings and recommendations of `sections` take, with room for the markup around
// each: enough that the page and the JSON text grow at most once or twice while written.
std::size_t listed_bytes(const std::vector<ReportSection>& sections) {
  std::size_t bytes = 0;
  for (const auto& section : sections) {
    // The 16 covers the larger of two cases: a list item adds 10 bytes of tags and line break to
    // the page, and 12 bytes of indent, quotes, comma and line break to the JSON.
    for (const auto& text : section.findings) bytes += text.size() + 16;
    for (const auto& text : section.recommendations) bytes += text.size() + 16;
  }
  return bytes;
}

void append_list_items(std::string& out, const std::vector<std::string>& texts) {
  for (const auto& text : texts) {
    // Compares addresses and not contents, so a later text equal to the first still gets its line
    // break. An empty list never reaches front().
    if (&text != &texts.front()) out += '\n';
    out += "<li>";
    platform::append_with_entities(out, text, kHtmlEntities);
    out += "</li>";
  }
}

// A report may list tens of thousands of findings: its sections are written straight into the
// page.
void append_section_html(std::string& page, std::size_t number, const ReportSection& section) {
  // Built beforehand so that a section without a source gets no empty paragraph.
  const std::string source =
      section.source.empty()
          ? ""
          : fmt::format("<p class=\"source\">Source: {}</p>\n", html_escape(section.source));
  // The inserter refers to the string and not to a position in it, so it can be mixed with direct
  // appends to the same page.
  auto out = std::back_inserter(page);
  fmt::format_to(out,
                 "<br>\n<div class=\"section\"><div class=\"section-header\"><h2>{}. {}</h2>"
                 "<span class=\"badge\" style=\"background:{}\">{}</span>"
                 "<span class=\"score\">{}/100</span></div>\n{}"
                 "<h3>Findings</h3>\n<ul>\n",
                 number, html_escape(section.title), status_colour(section.status),
                 html_escape(section.status), whole_score_text(section.score), source);
  append_list_items(page, section.findings);
  page += "\n</ul>\n<h3>Recommendations</h3>\n<ul class=\"recs\">\n";
  append_list_items(page, section.recommendations);
  page += "\n</ul>\n</div>\n";
}

// Writes its arguments as they are; a value that is not known to be plain must be escaped by the
// caller, as page_html does with the compliance status.
std::string summary_card(std::string_view label, std::string_view style, std::string_view value) {
  return fmt::format(
      "<div class=\"summary-card\"><div class=\"label\">{}</div>"
      "<div class=\"value\" style=\"{}\">{}</div></div>\n",
      label, style, value);
}

// Live telemetry only where no section holds the emulated host's records.
std::string footer_text(const std::vector<ReportSection>& sections) {
  const auto emulated = platform::value_source_text(platform::ValueSource::EmulatedWindowsHost);
  // The source must equal the emulated host's text exactly; one such section changes the wording
  // for the whole report.
  const bool any_emulated = std::ranges::any_of(
      sections, [&](const ReportSection& section) { return section.source == emulated; });
  // The footer goes into the page without further escaping, which is why the quotes are already
  // entities and the source name is escaped here.
  const std::string basis =
      any_emulated
          ? "Sections whose source is\n&quot;" + html_escape(emulated) +
                "&quot; show records of that emulated host, not readings of this computer;\nthe "
                "others are based on live system telemetry collected at the time of generation."
          : "Findings are based on live\nsystem telemetry collected at the time of generation.";
  return "This report was auto-generated by Halvorix Audit Engine. " + basis +
         " This report does not constitute a\ncertified compliance assessment. For official "
         "compliance, engage a qualified auditor.";
}

std::string page_html(const GeneratedReport& report) {
  const auto& summary = report.summary;
  std::string page;
  // The extra quarter leaves room for entities, where one "&" grows to five bytes; the fixed part
  // is for the header, cards and footer. A low estimate costs only a reallocation.
  page.reserve(kStyle.size() + listed_bytes(report.sections) * 5 / 4 + 8192);
  auto out = std::back_inserter(page);
  // The fields are numbered because the title is used twice. Fields 6 to 9 are finished markup
  // from summary_card and must not be escaped again.
  fmt::format_to(
      out,
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
      "<title>{0}</title>\n<style>{1}</style>\n</head>\n<body>\n<div class=\"container\">\n"
      "<header>\n<h1>\U0001F6E1 Halvorix \u2014 {0}</h1>\n<div class=\"subtitle\">{2}</div>\n"
      "<div class=\"meta\"><span>Report ID: {3}</span><span>Generated: {4}</span>"
      "<span>By: {5}</span></div>\n</header>\n<div class=\"summary\">\n{6}{7}{8}{9}</div>\n",
      html_escape(report.title), kStyle, html_escape(report.framework), html_escape(report.id),
      html_escape(report.generated_at), html_escape(report.generated_by),
      summary_card("Overall Score", fmt::format("color:{}", score_colour(summary.overall_score)),
                   whole_score_text(summary.overall_score)),
      summary_card("Critical Findings", "color:#ef4444", std::to_string(summary.critical_findings)),
      summary_card("Total Findings", "", std::to_string(summary.total_findings)),
      summary_card("Compliance", "font-size:1rem", html_escape(summary.compliance_status)));
  for (std::size_t i = 0; i < report.sections.size(); ++i)
    append_section_html(page, i + 1, report.sections[i]);
  fmt::format_to(out, "<footer><p>{}</p></footer>\n</div>\n</body>\n</html>\n",
                 footer_text(report.sections));
  return page;
}

// JSON written as to_pretty writes the value tree, straight from the fields: the tree of a report
// with tens of thousands of findings costs more than all the rest of its rendering.
class PrettyJson {
 public:
  explicit PrettyJson(std::size_t expected_size) { out_.reserve(expected_size); }
  // Each open needs a matching close. `first_` then says that the new container is still empty, so
  // its first element gets no comma.
  void open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    // A container that is still empty closes on the same line, as "[]"; otherwise the bracket goes
    // on its own line at the outer indent.
    if (!first_) new_line();
    out_ += bracket;
    // The container just closed is itself an element of the one around it, so what follows there
    // needs a comma.
    first_ = false;
  }
  // Starts the next element of an array.
  void element() {
    if (!first_) out_ += ',';
    new_line();
    first_ = false;
  }
  // Starts the element itself, so element() must not be called before it. Exactly one value or
  // open() has to follow.
  void key(std::string_view name) {
    element();
    ipc::append_json_string(out_, name);
    out_ += ": ";
  }
  void text(std::string_view name, std::string_view value) {
    key(name);
    ipc::append_json_string(out_, value);
  }
  // Taking a Json value lets counts and scores share one path and be written the way the value
  // tree writes them.
  void number(std::string_view name, const ipc::Json& value) {
    key(name);
    out_ += ipc::to_compact(value);
  }
  void texts(std::string_view name, const std::vector<std::string>& values) {
    key(name);
    open('[');
    for (const auto& value : values) {
      element();
      ipc::append_json_string(out_, value);
    }
    close(']');
  }
  // Moves the text out, so this is the last call on a writer.
  std::string take() { return std::move(out_); }

 private:
  void new_line() {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }

  std::string out_;
  std::size_t depth_ = 0;
  bool first_ = true;
};

void make_valid(std::string& text) {
  // Tool output can reach a finding word for word and need not be UTF-8, which JSON requires. Text
  // that is already valid is left alone and not copied.
  if (!core::is_valid_utf8(text)) text = core::lossy_utf8(text);
}

void make_valid(std::vector<ReportSection>& sections) {
  for (auto& section : sections) {
    make_valid(section.title);
    make_valid(section.status);
    make_valid(section.source);
    for (auto& text : section.findings) make_valid(text);
    for (auto& text : section.recommendations) make_valid(text);
  }
}

}  // namespace

std::string html_escape(std::string_view text) {
  return platform::with_entities(text, kHtmlEntities);
}

std::string whole_score_text(float score) {
  // NaN and infinity have no whole number and are shown as 0. With ties going to even, 72.5 is
  // shown as 72 and 73.5 as 74.
  if (!std::isfinite(score)) return "0";
  // nearbyint rounds in the default mode, to nearest with ties to even.
  return fmt::format("{:.0f}", std::nearbyint(static_cast<double>(score)));
}

// All findings of a FAIL section count as critical. Three sections with one finding each, scored
// 100, 50 and 90, and a FAIL section with three findings scored 70 give 6 findings, 3 of them
// critical, and an average of 310 / 4 = 77.5, "Partially Compliant".
ReportSummary summarize(const std::vector<ReportSection>& sections) {
  ReportSummary summary;
  float sum = 0;
  for (const auto& section : sections) {
    const auto findings = static_cast<std::uint32_t>(section.findings.size());
    summary.total_findings += findings;
    if (section.status == "FAIL") summary.critical_findings += findings;
    sum += section.score;
  }
  // Without sections the division by zero is skipped and the score keeps its default.
  if (!sections.empty()) summary.overall_score = sum / static_cast<float>(sections.size());
  // The label follows the unrounded average: 79.6 is printed as 80 on the page but stays below the
  // bound for "Compliant".
  const float overall = summary.overall_score;
  summary.compliance_status = overall >= 80   ? "Compliant"
                              : overall >= 50 ? "Partially Compliant"
                                              : "Non-Compliant";
  return summary;
}

std::string report_json_text(const GeneratedReport& report) {
  // The page makes up much of the text and grows when its quotes and line breaks are escaped,
  // hence the extra eighth.
  PrettyJson json(report.html_content.size() * 9 / 8 + listed_bytes(report.sections) * 5 / 4 +
                  4096);
  json.open('{');
  json.text("id", report.id);
  json.text("title", report.title);
  json.text("framework", report.framework);
  json.text("generated_at", report.generated_at);
  json.text("generated_by", report.generated_by);
  json.key("sections");
  json.open('[');
  for (const auto& section : report.sections) {
    json.element();
    json.open('{');
    json.text("title", section.title);
    json.text("status", section.status);
    json.texts("findings", section.findings);
    json.texts("recommendations", section.recommendations);
    json.number("score", ipc::encode(section.score));
    json.text("source", section.source);
    json.close('}');
  }
  json.close(']');
  json.key("summary");
  json.open('{');
  json.number("overall_score", ipc::encode(report.summary.overall_score));
  json.number("critical_findings", report.summary.critical_findings);
  json.number("total_findings", report.summary.total_findings);
  json.text("compliance_status", report.summary.compliance_status);
  json.close('}');
  // Needs html_content to be filled in already; a report passed in before its page is rendered
  // gets an empty text here.
  json.text("html_content", report.html_content);
  // The text cannot contain itself, so the key is kept with an empty value.
  json.text("json_content", "");
  json.close('}');
  return json.take();
}

GeneratedReport store_new_report(std::string title, std::string framework,
                                 std::vector<ReportSection> sections) {
  GeneratedReport report;
  report.id = core::new_uuid_string();
  report.generated_at = platform::to_plain_utc(platform::clock().now()) + " UTC";
  const auto host = core::run_tool_text("hostname", {}, platform::kToolTimeLimit);
  // When hostname could not be run, the name is left empty and the report is still made. The outer
  // std::string takes its copy before the temporary text it is trimmed from goes away.
  report.generated_by =
      "Halvorix on " +
      std::string(core::trim_unicode_space(core::lossy_utf8(host ? host->out : std::string())));
  report.title = std::move(title);
  report.framework = std::move(framework);
  // Repaired before anything is rendered, so the page, the JSON and the stored fields all carry
  // the same text.
  make_valid(report.title);
  make_valid(report.framework);
  make_valid(sections);
  report.sections = std::move(sections);
  report.summary = summarize(report.sections);
  report.html_content = page_html(report);
  report.json_content = report_json_text(report);
  // Stored only once both renderings are in place; the caller gets the same finished report.
  store_report(report);
  return report;
}

}  // namespace hx::reports
