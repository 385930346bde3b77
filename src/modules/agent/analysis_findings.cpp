/*
 * Turns the counts of a finished DiskAnalysis into conclusions for a reader: health issues drawn
 * from fixed thresholds, a text summary, and file times written as UTC. add_health_issues appends
 * to the record, and analysis_summary prints the length of that same list, so the issues must be
 * added before the summary is made if its count is to include them. Both print sizes through
 * gigabytes_text, which keeps their figures alike.
 */
#include "modules/agent/analysis_findings.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "core/text/unicode_text.h"

namespace hx::agent {
namespace {

constexpr std::array<std::string_view, 3> kSystemDirectories{
    "c:\\windows\\system32", "c:\\windows\\syswow64", "c:\\windows\\winsxs"};

constexpr std::uint64_t kManyExecutables = 100;
constexpr double kLargeGigabytes = 50.0;
constexpr std::uint64_t kManyFiles = 10'000;
// 9999-12-31T23:59:59+00:00
constexpr std::int64_t kLastFourDigitYearSecond = 253'402'300'799;

std::string gigabytes_text(std::uint64_t bytes) {
  return fmt::format("{:.2f}", size_in_gigabytes(bytes));
}

}  // namespace

// Only the path is lowered, so the table entries must stay lower case. Bytes that are not valid
// UTF-8 go through the lossy conversion first, so that the lowering works on valid text. For
// example, C:\Windows\System32\drivers is lowered and then matches the first entry.
bool is_system_directory(std::string_view path) {
  const std::string lower =
      core::unicode_lower(core::is_valid_utf8(path) ? std::string(path) : core::lossy_utf8(path));
  return std::ranges::any_of(kSystemDirectories, [&](std::string_view system) {
    return lower.find(system) != std::string::npos;
  });
}

HealthIssue system_directory_notice() {
  return {"Security", "high",
          "Scanning critical system directory. This is a read-only analysis - no files will be "
          "modified.",
          "Be extremely cautious. Never delete files from system directories without expert "
          "guidance."};
}

// Scaling by a power of two changes only the exponent, so the division adds no rounding;
// 53687091200 bytes give exactly 50.0.
double size_in_gigabytes(std::uint64_t bytes) {
  return std::ldexp(static_cast<double>(bytes), -30);
}

void add_health_issues(DiskAnalysis& analysis) {
  // Looking up with find leaves file_types without a new "exe" entry, which would otherwise raise
  // the file type count in the summary. The limit itself raises nothing: 100 files pass, 101 are
  // reported.
  if (auto exe = analysis.file_types.find("exe");
      exe != analysis.file_types.end() && exe->second > kManyExecutables) {
    analysis.health_issues.push_back(
        {"Security", "medium",
         fmt::format("Found {} executable files. This is unusually high and may indicate "
                     "potential security risk.",
                     exe->second),
         "Review executables and ensure they are from trusted sources. Consider scanning with "
         "antivirus."});
  }
  // The unrounded size is compared, so a directory slightly above the limit is reported even
  // though its text reads "50.00".
  if (size_in_gigabytes(analysis.total_size_bytes) > kLargeGigabytes) {
    analysis.health_issues.push_back(
        {"Storage", "low",
         fmt::format("Directory uses {} GB of storage space.",
                     gigabytes_text(analysis.total_size_bytes)),
         "Consider cleaning up old or unnecessary files to free up space."});
  }
  const auto high =
      std::ranges::count_if(analysis.suspicious_files,
                            [](const SuspiciousFile& file) { return file.severity == "high"; });
  if (high > 0) {
    analysis.health_issues.push_back(
        {"Security", "high", fmt::format("Found {} high-severity suspicious files.", high),
         "Immediately scan these files with antivirus software. Do not execute them."});
  }
  if (analysis.total_files > kManyFiles) {
    analysis.health_issues.push_back(
        {"Performance", "low",
         fmt::format("Directory contains {} files, which may impact system performance.",
                     analysis.total_files),
         "Consider organizing files into subdirectories or archiving old files."});
  }
}

std::string analysis_summary(const DiskAnalysis& analysis) {
  return fmt::format(
      "Scanned directory: {}\n- Files: {}\n- Directories: {}\n- Total size: {} GB\n- File types: "
      "{}\n- Suspicious files: {}\n- Health issues: {}",
      analysis.path, analysis.total_files, analysis.total_dirs,
      gigabytes_text(analysis.total_size_bytes), analysis.file_types.size(),
      analysis.suspicious_files.size(), analysis.health_issues.size());
}

std::optional<std::string> modified_text(std::int64_t unix_seconds) {
  // The width in the format below is only a minimum, so this check is what keeps the year at four
  // digits.
  if (unix_seconds < 0 || unix_seconds > kLastFourDigitYearSecond) return std::nullopt;
  using namespace std::chrono;
  const sys_seconds at{seconds(unix_seconds)};
  // Splitting at the day boundary leaves a remainder below 24 hours for the clock part. For
  // example, 90061 seconds are one day and 3661 seconds, giving 1970-01-02T01:01:01+00:00.
  const auto day = floor<days>(at);
  const year_month_day date(day);
  const hh_mm_ss time(at - day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

}  // namespace hx::agent
