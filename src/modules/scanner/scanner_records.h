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

// One finding of a file scan.
struct DetectedThreat {
  std::string id;
  std::string name;
  std::string threat_type;  // "Suspicious", "HackTool" or "Disguised Executable"
  core::ThreatSeverity severity = core::ThreatSeverity::Low;
  std::string file_path;  // the display text of the file's full path
  platform::SystemTime detected_at;
  std::string status;  // "detected", then "quarantined" once its file was moved
  std::string description;
};

// The answer to starting a scan; its status is always "running".
struct ScanStatus {
  std::string id;
  std::string scan_type;
  std::string status;
  platform::SystemTime started_at;
  std::uint64_t total_files = 0;
  std::uint64_t scanned_files = 0;
  std::uint32_t threats_found = 0;
};

struct ScanProgress {
  std::string id;
  std::string status;
  float progress = 0;  // 0 to 100
  std::optional<std::string> current_file;
  std::uint64_t scanned_files = 0;
  std::uint32_t threats_found = 0;
  std::optional<std::string> estimated_time_remaining;
};

// The results of the scan the record holds, complete or so far.
struct ScanSession {
  std::string id;
  std::string scan_type;
  std::string status;
  platform::SystemTime started_at;
  std::optional<platform::SystemTime> completed_at;
  std::uint64_t total_files = 0;
  std::uint64_t scanned_files = 0;
  std::vector<DetectedThreat> threats;
  std::uint64_t duration_seconds = 0;
};

}  // namespace hx::scanner

template <>
struct hx::ipc::RecordSchema<hx::scanner::DetectedThreat> {
  using R = hx::scanner::DetectedThreat;
  static constexpr std::string_view name = "DetectedThreat";
  static constexpr auto fields() {
    return std::tuple{field("id", &R::id),
                      field("name", &R::name),
                      field("threat_type", &R::threat_type),
                      field("severity", &R::severity),
                      field("file_path", &R::file_path),
                      field("detected_at", &R::detected_at),
                      field("status", &R::status),
                      field("description", &R::description)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::scanner::ScanStatus> {
  using R = hx::scanner::ScanStatus;
  static constexpr std::string_view name = "ScanStatus";
  static constexpr auto fields() {
    return std::tuple{field("id", &R::id),
                      field("scan_type", &R::scan_type),
                      field("status", &R::status),
                      field("started_at", &R::started_at),
                      field("total_files", &R::total_files),
                      field("scanned_files", &R::scanned_files),
                      field("threats_found", &R::threats_found)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::scanner::ScanProgress> {
  using R = hx::scanner::ScanProgress;
  static constexpr std::string_view name = "ScanProgress";
  static constexpr auto fields() {
    return std::tuple{field("id", &R::id),
                      field("status", &R::status),
                      field("progress", &R::progress),
                      field("current_file", &R::current_file),
                      field("scanned_files", &R::scanned_files),
                      field("threats_found", &R::threats_found),
                      field("estimated_time_remaining", &R::estimated_time_remaining)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::scanner::ScanSession> {
  using R = hx::scanner::ScanSession;
  static constexpr std::string_view name = "ScanSession";
  static constexpr auto fields() {
    return std::tuple{field("id", &R::id),
                      field("scan_type", &R::scan_type),
                      field("status", &R::status),
                      field("started_at", &R::started_at),
                      field("completed_at", &R::completed_at),
                      field("total_files", &R::total_files),
                      field("scanned_files", &R::scanned_files),
                      field("threats", &R::threats),
                      field("duration_seconds", &R::duration_seconds)};
  }
};
