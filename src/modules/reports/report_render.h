#pragma once
// Assembling a report from its sections: the summary, the HTML page and the JSON text. The
// finished report is also put in the store, where the exports find it.

#include <string>
#include <string_view>
#include <vector>

#include "modules/reports/reports_records.h"

namespace hx::reports {

// "&" then "<", ">" and the double quote as entities; the single quote stays.
std::string html_escape(std::string_view text);

// A score as a whole number, a tie going to the even neighbour (72.5 gives "72").
std::string whole_score_text(float score);

ReportSummary summarize(const std::vector<ReportSection>& sections);

// The JSON text of `report`: two-space indentation, json_content written as "".
std::string report_json_text(const GeneratedReport& report);

// A new report: runs `hostname` to name the host ("Halvorix on " alone when it cannot be run),
// gives it a new id and the current time, renders it and puts it in the store. Every outside
// text is made valid UTF-8 first.
GeneratedReport store_new_report(std::string title, std::string framework,
                                 std::vector<ReportSection> sections);

}  // namespace hx::reports
