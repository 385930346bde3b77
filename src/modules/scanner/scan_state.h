#pragma once
// ScanState: the one current file scan, behind one reader/writer lock. Empty until the first
// scan; each start replaces it whole. Every operation takes the lock once and holds no other.
//
// A scan id argument matches the record when it equals the record's id; the commands' words
// "last" (status, results) and "any" (stop) match whatever scan the record holds.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/threat_severity.h"
#include "modules/scanner/scanner_records.h"
#include "platform/file_move.h"

namespace hx::scanner {

// What one rule says about a file.
struct Finding {
  std::string name;
  std::string threat_type;
  core::ThreatSeverity severity = core::ThreatSeverity::Low;
  std::string description;
};

// Cancels the scan the record holds, then installs a new one ("counting", "Counting files...")
// with a new id; answers it as ScanStatus with the status "running".
ScanStatus install_new_scan(std::string scan_type);

// The progress of the scan `scan_id` (or "last") names, with no time remaining once it has
// completed or stopped; "No active scan found" otherwise.
[[nodiscard]] std::expected<ScanProgress, std::string> get_scan_status(std::string_view scan_id);

// Marks the scan `scan_id` (or "any") names "stopped", whatever its status, and puts its threats
// in walk order; false when the record holds no such scan.
[[nodiscard]] bool stop_scan(std::string_view scan_id);

// The results of the scan `scan_id` (or "last") names, running or finished; "No scan results
// available" otherwise.
[[nodiscard]] std::expected<ScanSession, std::string> get_scan_results_store(
    std::string_view scan_id);

// The scan thread's view and updates. Each applies only while the record still holds `scan_id`;
// a threat and an examined file only while that scan is not cancelled either.

// True when the record holds no scan, another scan, or this one cancelled.
bool scan_should_stop(std::string_view scan_id);
// `order` is the file's place in the scan's walk: at completion the threats stand in that order,
// as a walk on one thread would have found them.
void record_scan_threat(std::string_view scan_id, const Finding& finding,
                        const std::filesystem::path& file, std::vector<std::uint32_t> order = {});
// Sets total_files (at least 1), "Starting scan..." and, unless cancelled, "scanning". False
// when the record holds another scan.
[[nodiscard]] bool end_counting_pass(std::string_view scan_id, std::uint64_t total_files);
// Adds one file about to be examined; every 50th becomes the message. False when the record
// holds another scan or this one cancelled, and the file is then not to be examined.
[[nodiscard]] bool count_examined_file(std::string_view scan_id, const std::filesystem::path& file);
// "completed" unless cancelled; sets completed_at, removes the message and puts the threats in
// walk order (as a stop does).
void complete_scan(std::string_view scan_id);

// Quarantine's share: the chosen threats are copied out under the lock, their files moved without
// it, and the moved ones marked afterwards.
struct QuarantineCandidate {
  DetectedThreat threat;
  std::filesystem::path file;  // as the system names it
  // The regular file found there; none when it was something else (a link, say), which is never
  // quarantined.
  std::optional<platform::FileIdentity> identity;
};
struct QuarantineCandidates {
  std::string scan_id;
  std::vector<QuarantineCandidate> threats;  // chosen and still "detected", in detection order
};
// Every threat of the current scan when `threat_ids` is empty, else those it names.
QuarantineCandidates quarantine_candidates(const std::vector<std::string>& threat_ids);
void mark_quarantined(std::string_view scan_id, const std::vector<std::string>& threat_ids);

}  // namespace hx::scanner
