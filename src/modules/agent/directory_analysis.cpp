#include "modules/agent/directory_analysis.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/text/unicode_text.h"
#include "ipc/deferred.h"
#include "ipc/encode.h"
#include "modules/agent/analysis_findings.h"
#include "modules/agent/file_risk.h"
#include "platform/folder_walk.h"
#include "platform/windows_path.h"
#include "platform/workers.h"

namespace hx::agent {
namespace {

namespace fs = std::filesystem;
using platform::EntryType;
using platform::WalkedEntry;
using platform::WalkStep;

constexpr int kSystemDepthLimit = 3;
constexpr int kDepthLimit = 10;
constexpr std::size_t kLargestKept = 20;

constexpr std::array<std::string_view, 3> kSkippedFolders{"Recovery", "$Recycle.Bin",
                                                          "System Volume Information"};

// Hidden folders (".git" ...) and the system's own folders are counted but not entered. A name that
// is not valid text is never skipped.
bool skipped_by_name(const std::string& name) {
  if (name.empty() || !core::is_valid_utf8(name)) return false;
  return name.front() == '.' || std::ranges::find(kSkippedFolders, name) != kSkippedFolders.end();
}

// The part after the last dot, lower-cased; "unknown" without one (a leading dot alone is none) or
// when it is not valid text.
std::string file_type_of(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "unknown";
  const std::string extension = name.substr(dot + 1);
  if (!core::is_valid_utf8(extension)) return "unknown";
  return core::unicode_lower(extension);
}

struct Candidate {
  std::string path;
  std::uint64_t size_bytes;
  std::string file_type;
  std::int64_t modified;
  platform::WalkPosition position;
};

struct Suspicious {
  SuspiciousFile file;
  platform::WalkPosition position;
};

// Larger first; of equal sizes the one a walk on one thread meets first.
bool ranks_before(const Candidate& a, const Candidate& b) {
  if (a.size_bytes != b.size_bytes) return a.size_bytes > b.size_bytes;
  return a.position < b.position;
}

// What one worker gathers; the shares are added up after the walk.
struct Share {
  DiskAnalysis counts;  // its totals and file types
  std::vector<Suspicious> suspicious;
  std::vector<Candidate> largest;

  // A running top 20, cut whenever it doubles: the list never grows far beyond it.
  void keep_largest() {
    if (largest.size() < 2 * kLargestKept) return;
    std::ranges::sort(largest, ranks_before);
    largest.resize(kLargestKept);
  }
};

// Where a folder named by the caller lies on this machine. A Windows path names a place on the
// emulated Windows host's drives, and its files are shown by their Windows paths.
struct Place {
  fs::path walked;
  bool windows = false;
};

std::expected<Place, std::string> place_of(const std::string& path) {
  const auto drive = platform::windows_drive_letter(path);
  if (!drive) return Place{path, false};
  if (auto on_host = platform::windows_path_on_host(path)) return Place{std::move(*on_host), true};
  if (*drive != 'C')
    return std::unexpected(fmt::format(
        "Directory does not exist: {} (the emulated Windows host has no drive {}:)", path, *drive));
  return std::unexpected(fmt::format("Directory does not exist: {}", path));
}

class Walk {
 public:
  Walk(int depth_limit, unsigned workers, bool windows)
      : depth_limit_(depth_limit), windows_(windows), shares_(workers) {}

  // A folder entry counts, and is walked unless skipped by name or beyond the depth limit.
  bool enter(const WalkedEntry& entry) {
    ++shares_[entry.worker].counts.total_dirs;
    if (skipped_by_name(std::string(entry.name))) return false;
    return entry.depth + 1 <= depth_limit_;
  }

  // Links count nowhere, and neither do pipes, sockets and devices: they are not files. An entry
  // that cannot be looked at ends its folder; at the top that fails the analysis.
  WalkStep visit(const WalkedEntry& entry) {
    if (entry.type != EntryType::File) return WalkStep::Continue;
    auto facts = entry.facts();
    if (!facts && facts.error().fault == platform::OpenFault::Missing) return WalkStep::Continue;
    if (!facts) {
      listing_failed(entry.depth, facts.error().reason);
      return WalkStep::EndFolder;
    }
    file(shares_[entry.worker], entry, *facts);
    return WalkStep::Continue;
  }

  // A sub-folder's failure is dropped, keeping what it gathered; the top folder's fails the whole.
  void listing_failed(int depth, const std::string& reason) {
    if (depth != 0) return;
    std::lock_guard lock(failure_mutex_);
    failure_ = fmt::format("Failed to read entry: {}", reason);
  }

  std::expected<void, std::string> failure() const {
    if (failure_) return std::unexpected(*failure_);
    return {};
  }

  // The shares into the record; times are written only for the 20 files that stayed.
  void finish(DiskAnalysis& record) {
    std::vector<Suspicious> suspicious;
    std::vector<Candidate> largest;
    for (Share& share : shares_) {
      record.total_files += share.counts.total_files;
      record.total_dirs += share.counts.total_dirs;
      record.total_size_bytes += share.counts.total_size_bytes;
      for (const auto& [type, count] : share.counts.file_types) record.file_types[type] += count;
      std::ranges::move(share.suspicious, std::back_inserter(suspicious));
      std::ranges::move(share.largest, std::back_inserter(largest));
    }
    std::ranges::sort(suspicious, std::ranges::less{}, &Suspicious::position);
    for (Suspicious& found : suspicious) record.suspicious_files.push_back(std::move(found.file));
    std::ranges::sort(largest, ranks_before);
    if (largest.size() > kLargestKept) largest.resize(kLargestKept);
    for (Candidate& kept : largest)
      record.largest_files.push_back({std::move(kept.path), kept.size_bytes,
                                      std::move(kept.file_type), modified_text(kept.modified)});
  }

 private:
  void file(Share& share, const WalkedEntry& entry, const platform::EntryFacts& facts) const {
    ++share.counts.total_files;
    share.counts.total_size_bytes += facts.size;
    std::string name(entry.name);
    std::string type = file_type_of(name);
    ++share.counts.file_types[type];
    const fs::path path = entry.path();
    std::optional<std::string> windows_form;
    if (windows_) windows_form = platform::windows_form_of(path);
    std::string shown = windows_form ? core::display_text(*windows_form) : core::display_text(path);
    if (auto risk = classify_file_risk(name, shown))
      share.suspicious.push_back(
          {{shown, std::string(risk->reason), std::string(risk->severity)}, entry.position()});
    share.largest.push_back(
        {std::move(shown), facts.size, std::move(type), facts.modified_seconds, entry.position()});
    share.keep_largest();
  }

  int depth_limit_;
  bool windows_;
  std::vector<Share> shares_;
  std::mutex failure_mutex_;
  std::optional<std::string> failure_;
};

}  // namespace

std::expected<DiskAnalysis, std::string> analyze_directory(const std::string& path) {
  auto place = place_of(path);
  if (!place) return std::unexpected(std::move(place.error()));
  // The system reads a path only up to a NUL, so such a path names a folder nobody asked for.
  std::error_code error;
  const fs::file_status status =
      path.find('\0') == std::string::npos ? fs::status(place->walked, error) : fs::file_status();
  if (path.find('\0') != std::string::npos || error || !fs::exists(status))
    return std::unexpected(fmt::format("Directory does not exist: {}", path));
  if (!fs::is_directory(status))
    return std::unexpected(fmt::format("Path is not a directory: {}", path));

  const bool system = is_system_directory(path);
  DiskAnalysis analysis;
  analysis.path = path;
  if (system) analysis.health_issues.push_back(system_directory_notice());

  const unsigned workers = platform::worker_count();
  // Shared with the callbacks, which a stopped walk does not wait for.
  auto walk =
      std::make_shared<Walk>(system ? kSystemDepthLimit : kDepthLimit, workers, place->windows);
  auto walked = platform::walk_folder_tree(
      place->walked, {.links = platform::FolderLinks::Skip,
                      .workers = workers,
                      .enter = [walk](const WalkedEntry& entry) { return walk->enter(entry); },
                      .visit = [walk](const WalkedEntry& entry) { return walk->visit(entry); },
                      .listing_failed =
                          [walk](const fs::path&, int depth, const std::string& reason) {
                            walk->listing_failed(depth, reason);
                          }});
  if (!walked)
    return std::unexpected(fmt::format("Failed to read directory {}: {}", core::display_text(path),
                                       walked.error().reason));
  if (auto failed = walk->failure(); !failed) return std::unexpected(failed.error());
  walk->finish(analysis);

  add_health_issues(analysis);
  analysis.summary = analysis_summary(analysis);
  return analysis;
}

std::expected<DiskAnalysis, std::string> analyze_directory_guarded(const std::string& path) {
  auto walk = [&path] { return analyze_directory(path); };
  return ipc::guarded_result<DiskAnalysis>(walk);
}

std::string compact_analysis_text(const DiskAnalysis& analysis) {
  return ipc::to_compact(ipc::encode(analysis));
}

}  // namespace hx::agent
