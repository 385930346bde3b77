#pragma once
// The records of a file scan as the commands answer them.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/state/threat_severity.h"
#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::scanner {

// Where a scan is. Starting one answers "running"; the record then counts, scans and ends.
HX_ENUM(ScanPhase, (Running, "running"), (Counting, "counting"), (Scanning, "scanning"),
        (Completed, "completed"), (Stopped, "stopped"));

// A threat is quarantined once its file has left its place for the quarantine folder.
HX_ENUM(ThreatStatus, (Detected, "detected"), (Quarantined, "quarantined"));

// One finding of a file scan.
struct DetectedThreat {
  std::string id;
  std::string name;
  std::string threat_type;  // "Suspicious", "HackTool" or "Disguised Executable"
  core::ThreatSeverity severity = core::ThreatSeverity::Low;
  std::string file_path;  // the display text of the file's full path
  platform::SystemTime detected_at;
  ThreatStatus status = ThreatStatus::Detected;
  std::string description;
};
HX_RECORD(DetectedThreat, id, name, threat_type, severity, file_path, detected_at, status,
          description);

// The answer to starting a scan; its status is always "running".
struct ScanStatus {
  std::string id;
  std::string scan_type;
  ScanPhase status = ScanPhase::Running;
  platform::SystemTime started_at;
  std::uint64_t total_files = 0;
  std::uint64_t scanned_files = 0;
  std::uint32_t threats_found = 0;
};
HX_RECORD(ScanStatus, id, scan_type, status, started_at, total_files, scanned_files, threats_found);

struct ScanProgress {
  std::string id;
  ScanPhase status = ScanPhase::Counting;
  float progress = 0;  // 0 to 100
  std::optional<std::string> current_file;
  std::uint64_t scanned_files = 0;
  std::uint32_t threats_found = 0;
  std::optional<std::string> estimated_time_remaining;
};
HX_RECORD(ScanProgress, id, status, progress, current_file, scanned_files, threats_found,
          estimated_time_remaining);

// The results of the scan the record holds, complete or so far.
struct ScanSession {
  std::string id;
  std::string scan_type;
  ScanPhase status = ScanPhase::Counting;
  platform::SystemTime started_at;
  std::optional<platform::SystemTime> completed_at;
  std::uint64_t total_files = 0;
  std::uint64_t scanned_files = 0;
  std::vector<DetectedThreat> threats;
  std::uint64_t duration_seconds = 0;
};
HX_RECORD(ScanSession, id, scan_type, status, started_at, completed_at, total_files, scanned_files,
          threats, duration_seconds);

}  // namespace hx::scanner
