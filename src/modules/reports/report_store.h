#pragma once
// The newest reports made since the process started, by id, kept in memory only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "modules/reports/reports_records.h"

namespace hx::reports {

// Enough to export any report of a session; each holds its whole page twice.
inline constexpr std::size_t kMaxStoredReports = 100;

// Puts `report` under its id, replacing one with the same id; past kMaxStoredReports the oldest
// goes.
void store_report(const GeneratedReport& report);
// Copies of a stored report's texts; none for an unknown id.
[[nodiscard]] std::optional<std::string> stored_report_html(std::string_view id);
[[nodiscard]] std::optional<std::string> stored_report_json(std::string_view id);

}  // namespace hx::reports
