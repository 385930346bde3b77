#include "modules/scanner/scan_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/state/guarded.h"
#include "core/text/unicode_text.h"
#include "core/text/uuid.h"
#include "modules/scanner/scan_progress.h"
#include "platform/clock.h"

namespace hx::scanner {
namespace {

constexpr std::uint64_t kMessageEvery = 50;

struct Scan {
  std::string id;
  std::string scan_type;
  ScanPhase status = ScanPhase::Counting;
  std::optional<std::string> message;
  std::uint64_t total_files = 0;
  std::uint64_t scanned_files = 0;
  std::vector<DetectedThreat> threats;
  // The file of each threat as the system names it; `file_path` is only its display text, which
  // differs where a name is not valid UTF-8.
  struct ThreatFile {
    std::filesystem::path path;
    std::optional<platform::FileIdentity> identity;  // what was found, for quarantine to check
    std::vector<std::uint32_t> order;                // the file's place in the walk
  };
  std::map<std::string, ThreatFile> threat_files;
  platform::SystemTime started_at;
  std::optional<platform::SystemTime> completed_at;
  bool cancelled = false;
};

// The record sits in a core::Guarded; only the count of its turns stays beside it, as an atomic,
// since every worker of a walk reads it before each file without taking the lock.
class Store {
 public:
  template <class F>
  auto read(F&& f) const {
    return record_.read(std::forward<F>(f));
  }
  template <class F>
  auto write(F&& f) {
    return record_.with(std::forward<F>(f));
  }
  // A write that may change which scan the record holds, or cancel it.
  template <class F>
  auto turn(F&& f) {
    return record_.with([&](std::optional<Scan>& scan) {
      turns_.fetch_add(1, std::memory_order_release);
      return std::forward<F>(f)(scan);
    });
  }
  std::uint64_t turns() const { return turns_.load(std::memory_order_acquire); }

 private:
  core::Guarded<std::optional<Scan>>& record_ = *new core::Guarded<std::optional<Scan>>;
  std::atomic<std::uint64_t> turns_{0};
};

// Never destroyed: a scan may still be at work on its pool thread while the process exits.
Store& store() {
  static Store* const instance = new Store;
  return *instance;
}

Scan* own_scan(std::optional<Scan>& scan, std::string_view scan_id) {
  return scan && scan->id == scan_id ? &*scan : nullptr;
}

template <class Record>  // std::optional<Scan>, const or not
auto named_scan(Record& scan, std::string_view scan_id, std::string_view wildcard)
    -> decltype(&*scan) {
  return scan && (scan->id == scan_id || scan_id == wildcard) ? &*scan : nullptr;
}

std::uint32_t threat_count(const Scan& scan) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(scan.threats.size(), std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t whole_seconds_between(platform::SystemTime from, platform::SystemTime to) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
  return static_cast<std::uint64_t>(seconds < 0 ? -seconds : seconds);
}

// The walk examines several files at once; the list stands as a walk on one thread finds them.
// Each threat's place is looked up once: the sort runs under the write lock, on a stop too.
void put_threats_in_walk_order(Scan& scan) {
  struct Placed {
    const std::vector<std::uint32_t>* order;
    DetectedThreat* threat;
  };
  std::vector<Placed> placed;
  placed.reserve(scan.threats.size());
  for (DetectedThreat& threat : scan.threats)
    placed.push_back({&scan.threat_files.at(threat.id).order, &threat});
  auto by_order = [](const Placed& a, const Placed& b) { return *a.order < *b.order; };
  if (std::ranges::is_sorted(placed, by_order)) return;
  std::ranges::stable_sort(placed, by_order);
  std::vector<DetectedThreat> sorted;
  sorted.reserve(placed.size());
  for (const Placed& p : placed) sorted.push_back(std::move(*p.threat));
  scan.threats = std::move(sorted);
}

void mark_ended(Scan& scan, platform::SystemTime now) {
  scan.message.reset();
  scan.completed_at = now;
}

bool has_ended(const Scan& scan) {
  return scan.status == ScanPhase::Completed || scan.status == ScanPhase::Stopped;
}

ScanProgress progress_of(const Scan& scan, platform::SystemTime now) {
  float progress = scan_progress_percent(scan.total_files, scan.scanned_files);
  // A scan that has ended has no time left, however far it came.
  auto remaining =
      has_ended(scan) ? std::nullopt : estimate_time_remaining(progress, now - scan.started_at);
  return {scan.id,
          scan.status,
          progress,
          scan.message,
          scan.scanned_files,
          threat_count(scan),
          std::move(remaining)};
}

ScanSession session_of(const Scan& scan, platform::SystemTime now) {
  return {scan.id,
          scan.scan_type,
          scan.status,
          scan.started_at,
          scan.completed_at,
          scan.total_files,
          scan.scanned_files,
          scan.threats,
          whole_seconds_between(scan.started_at, scan.completed_at.value_or(now))};
}

}  // namespace

ScanStatus install_new_scan(std::string scan_type) {
  Scan fresh;
  fresh.id = core::new_uuid_string();
  fresh.scan_type = std::move(scan_type);
  fresh.status = ScanPhase::Counting;
  fresh.message = "Counting files...";
  fresh.started_at = platform::clock().now();
  ScanStatus answer{fresh.id, fresh.scan_type, ScanPhase::Running, fresh.started_at, 0, 0, 0};
  // One write: the running scan's thread stops when it sees another id.
  store().turn([&](std::optional<Scan>& scan) { scan = std::move(fresh); });
  return answer;
}

std::expected<ScanProgress, std::string> get_scan_status(std::string_view scan_id) {
  auto now = platform::clock().now();
  return store().read(
      [&](const std::optional<Scan>& scan) -> std::expected<ScanProgress, std::string> {
        const Scan* named = named_scan(scan, scan_id, "last");
        if (!named) return std::unexpected("No active scan found");
        return progress_of(*named, now);
      });
}

bool stop_scan(std::string_view scan_id) {
  auto now = platform::clock().now();
  return store().turn([&](std::optional<Scan>& scan) {
    Scan* named = named_scan(scan, scan_id, "any");
    if (!named) return false;
    named->cancelled = true;
    named->status = ScanPhase::Stopped;
    mark_ended(*named, now);
    // Nothing is recorded after a stop, so the list is final here.
    put_threats_in_walk_order(*named);
    return true;
  });
}

std::expected<ScanSession, std::string> get_scan_results_store(std::string_view scan_id) {
  auto now = platform::clock().now();
  return store().read(
      [&](const std::optional<Scan>& scan) -> std::expected<ScanSession, std::string> {
        const Scan* named = named_scan(scan, scan_id, "last");
        if (!named) return std::unexpected("No scan results available");
        return session_of(*named, now);
      });
}

bool scan_should_stop(std::string_view scan_id) {
  // Asked before every file by every worker of a scan: the answer stands until the record is
  // turned to another scan or cancelled, so each thread keeps its last one until then.
  thread_local struct {
    std::uint64_t turns = 0;
    std::string id;
    bool answer = true;
  } last;
  const std::uint64_t turns = store().turns();
  if (turns != 0 && last.turns == turns && last.id == scan_id) return last.answer;
  last.answer = store().read([&](const std::optional<Scan>& scan) {
    return !scan || scan->cancelled || scan->id != scan_id;
  });
  last.turns = turns;
  last.id = scan_id;
  return last.answer;
}

void record_scan_threat(std::string_view scan_id, const Finding& finding,
                        const std::filesystem::path& file, std::vector<std::uint32_t> order) {
  // Taken now, while the name still leads to what was examined.
  const auto identity = platform::regular_file_identity(file);
  DetectedThreat threat{core::new_uuid_string(),  finding.name,
                        finding.threat_type,      finding.severity,
                        core::display_text(file), platform::clock().now(),
                        ThreatStatus::Detected,   finding.description};
  store().write([&](std::optional<Scan>& scan) {
    // As for the count: a file whose examination began before a stop adds nothing after it.
    if (Scan* own = own_scan(scan, scan_id); own && !own->cancelled) {
      own->threat_files.emplace(threat.id, Scan::ThreatFile{file, identity, std::move(order)});
      own->threats.push_back(std::move(threat));
    }
  });
}

bool end_counting_pass(std::string_view scan_id, std::uint64_t total_files) {
  return store().write([&](std::optional<Scan>& scan) {
    Scan* own = own_scan(scan, scan_id);
    if (!own) return false;
    own->total_files = std::max<std::uint64_t>(total_files, 1);
    // A stop that came after the thread's last look keeps its "stopped".
    if (!own->cancelled) own->status = ScanPhase::Scanning;
    own->message = "Starting scan...";
    return true;
  });
}

bool count_examined_file(std::string_view scan_id, const std::filesystem::path& file) {
  return store().write([&](std::optional<Scan>& scan) {
    Scan* own = own_scan(scan, scan_id);
    // Several workers examine at once: the one that looked just before a stop does not add to
    // the count that the stop's caller has already seen.
    if (!own || own->cancelled) return false;
    if (++own->scanned_files % kMessageEvery == 0) own->message = core::display_text(file);
    return true;
  });
}

void complete_scan(std::string_view scan_id) {
  auto now = platform::clock().now();
  store().write([&](std::optional<Scan>& scan) {
    Scan* own = own_scan(scan, scan_id);
    if (!own) return;
    // After a stop the status stays "stopped".
    if (!own->cancelled) own->status = ScanPhase::Completed;
    mark_ended(*own, now);
    put_threats_in_walk_order(*own);
  });
}

QuarantineCandidates quarantine_candidates(const std::vector<std::string>& threat_ids) {
  const std::unordered_set<std::string> chosen_ids(threat_ids.begin(), threat_ids.end());
  return store().read([&](const std::optional<Scan>& scan) {
    QuarantineCandidates out;
    if (!scan) return out;
    out.scan_id = scan->id;
    for (const DetectedThreat& threat : scan->threats) {
      bool chosen = chosen_ids.empty() || chosen_ids.contains(threat.id);
      if (chosen && threat.status != ThreatStatus::Quarantined) {
        auto file = scan->threat_files.find(threat.id);
        if (file != scan->threat_files.end())
          out.threats.push_back({threat, file->second.path, file->second.identity});
      }
    }
    return out;
  });
}

void mark_quarantined(std::string_view scan_id, const std::vector<std::string>& threat_ids) {
  const std::unordered_set<std::string> moved(threat_ids.begin(), threat_ids.end());
  store().write([&](std::optional<Scan>& scan) {
    Scan* own = own_scan(scan, scan_id);
    if (!own) return;
    for (DetectedThreat& threat : own->threats) {
      if (moved.contains(threat.id)) threat.status = ThreatStatus::Quarantined;
    }
  });
}

// Tests only: declared in tests/support/process_resets.h.
void reset_scan_state() {
  store().turn([](std::optional<Scan>& scan) { scan.reset(); });
}

}  // namespace hx::scanner
