#pragma once
// The conclusions the folder analysis draws from its counts: the health issues and the summary.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modules/agent/agent_records.h"

namespace hx::agent {

// True when the Unicode-lower-cased path contains c:\windows\system32, c:\windows\syswow64 or
// c:\windows\winsxs anywhere.
bool is_system_directory(std::string_view path);

// The notice put first into the issues of a system directory.
HealthIssue system_directory_notice();

// Appends the issues that hold for the finished walk: many executables, much space, high-severity
// files, many files, in that order.
void add_health_issues(DiskAnalysis& analysis);

// The "Scanned directory: …" text from the finished record.
std::string analysis_summary(const DiskAnalysis& analysis);

// Bytes in units of 2^30.
double size_in_gigabytes(std::uint64_t bytes);

// A file's last-write time as "YYYY-MM-DDTHH:MM:SS+00:00"; nothing before 1970 (or past year
// 9999, which the form cannot hold).
[[nodiscard]] std::optional<std::string> modified_text(std::int64_t unix_seconds);

}  // namespace hx::agent
