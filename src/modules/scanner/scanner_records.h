#pragma once
// The records of the scanner's commands: file scans, YARA rules and matches, process memory and
// behaviour, and the advanced scan that combines them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/state/threat_severity.h"
#include "ipc/bounded.h"
#include "ipc/json.h"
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

// ---- YARA ---------------------------------------------------------------------------------

// What a rule's reader takes at the most: 4096 bytes of a name, identifier, pattern or
// metadata text, 65,536 of a condition, 256 strings, modifiers or metadata entries.
using RuleText = ipc::Bounded<std::string, 4096>;
using RuleLongText = ipc::Bounded<std::string, 65'536>;
template <class T>
using RuleItems = ipc::Bounded<T, 256>;

// One string of a user rule. Only the modifier "nocase" (exactly so) has an effect.
struct YaraString {
  RuleText identifier;  // with its dollar sign
  RuleText pattern;     // the literal text to look for
  RuleItems<std::vector<RuleText>> modifiers;
};
HX_RECORD(YaraString, identifier, pattern, modifiers);

// A rule the user added. Only the id, strings and condition go into its source.
struct YaraRule {
  RuleText id;
  RuleText name;
  RuleText namespace_;
  RuleLongText condition;
  RuleItems<std::vector<YaraString>> strings;
  RuleItems<std::map<RuleText, RuleText>> metadata;
  bool enabled = false;
};
HX_RECORD(YaraRule, id, name, namespace_, condition, strings, metadata, enabled);

struct YaraStringMatch {
  std::string file_path;  // as the caller gave it
  std::uint64_t offset = 0;
  std::string string_identifier;  // with its dollar sign
  std::string string_data;        // "{length} bytes at offset 0x{OFFSET}", not the bytes
};
HX_RECORD(YaraStringMatch, file_path, offset, string_identifier, string_data);

// One rule that matched in a file scan, with its matches in all files.
struct YaraMatch {
  std::string rule_id;
  std::string rule_name;
  std::vector<YaraStringMatch> matches;
  core::ThreatSeverity severity = core::ThreatSeverity::Medium;
};
HX_RECORD(YaraMatch, rule_id, rule_name, matches, severity);

// ---- Process memory -----------------------------------------------------------------------

struct MemoryRegion {
  std::uint64_t base_address = 0;
  std::uint64_t size = 0;
  std::string protection;       // "READ|WRITE|EXECUTE", "READ|WRITE|GUARD", "0x0", ...
  std::string allocation_type;  // "MEM_PRIVATE", "MEM_MAPPED", "MEM_IMAGE" or "0x..."
  bool suspicious = false;
  double entropy = 0;  // bits per byte, two decimals
};
HX_RECORD(MemoryRegion, base_address, size, protection, allocation_type, suspicious, entropy);

struct DetectedSignature {
  std::string signature_id;
  std::string name;
  std::uint64_t offset = 0;
  std::string pattern;
  core::ThreatSeverity severity = core::ThreatSeverity::Medium;
  std::string description;
};
HX_RECORD(DetectedSignature, signature_id, name, offset, pattern, severity, description);

struct MemoryScanResult {
  std::uint32_t process_id = 0;
  std::string process_name;
  std::vector<MemoryRegion> memory_regions;
  std::vector<DetectedSignature> detected_signatures;
  std::vector<std::string> suspicious_patterns;
  std::uint64_t scan_duration_ms = 0;
};
HX_RECORD(MemoryScanResult, process_id, process_name, memory_regions, detected_signatures,
          suspicious_patterns, scan_duration_ms);

// ---- Process behaviour --------------------------------------------------------------------

struct BehaviorAnomaly {
  std::string anomaly_type;
  core::ThreatSeverity severity = core::ThreatSeverity::Medium;
  std::string description;
  double confidence = 0;
  platform::SystemTime timestamp;
};
HX_RECORD(BehaviorAnomaly, anomaly_type, severity, description, confidence, timestamp);

struct ProcessBehavior {
  std::uint32_t process_id = 0;
  std::string process_name;
  double behavior_score = 0;  // 0 to 100
  std::vector<BehaviorAnomaly> anomalies;
  std::string risk_level;
  std::vector<std::string> recommendations;
};
HX_RECORD(ProcessBehavior, process_id, process_name, behavior_score, anomalies, risk_level,
          recommendations);

// ---- Advanced scan ------------------------------------------------------------------------

// An analysis that did not run is null. The basic results are a ScanSession written out; before
// any file scan they are an empty session whose status is an empty text, which ScanPhase cannot
// hold.
struct AdvancedScanResult {
  std::optional<ipc::Json> basic_results;
  std::optional<std::vector<MemoryScanResult>> memory_results;
  std::optional<std::vector<ProcessBehavior>> behavioral_results;
  std::optional<std::vector<YaraMatch>> yara_results;
  std::optional<std::uint8_t> comprehensive_score;  // none when nothing was examined
  std::string overall_risk_assessment;
};
HX_RECORD(AdvancedScanResult, basic_results, memory_results, behavioral_results, yara_results,
          comprehensive_score, overall_risk_assessment);

// ---- Configuration checks -----------------------------------------------------------------

// One weakness of the machine's setup; the checks never find a CVE, so cve_id stays null.
struct Vulnerability {
  std::string id;
  std::optional<std::string> cve_id;
  std::string title;
  std::string description;
  core::ThreatSeverity severity = core::ThreatSeverity::Medium;
  std::string affected_software;
  std::string current_version;
  std::optional<std::string> fixed_version;
  platform::SystemTime detected_at;
  std::string status;  // "open"
  std::string remediation;
  // Found in what the emulated Windows host answered (its firewall, accounts or registry): a
  // record of that host, not of this computer.
  bool emulated = false;
};
HX_RECORD(Vulnerability, id, cve_id, title, description, severity, affected_software,
          current_version, fixed_version, detected_at, status, remediation, emulated);

struct VulnerabilityScan {
  std::string id;
  std::string status;  // "completed"
  platform::SystemTime started_at;
  std::optional<platform::SystemTime> completed_at;
  std::uint32_t vulnerabilities_found = 0;
  std::uint32_t items_scanned = 0;
};
HX_RECORD(VulnerabilityScan, id, status, started_at, completed_at, vulnerabilities_found,
          items_scanned);

}  // namespace hx::scanner
