#include "modules/agent/directory_analysis.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/text/unicode_text.h"
#include "ipc/deferred.h"
#include "ipc/encode.h"
#include "modules/agent/analysis_findings.h"
#include "modules/agent/file_risk.h"
#include "platform/entry_listing.h"

namespace hx::agent {
namespace {

namespace fs = std::filesystem;
using platform::EntryInfo;
using platform::EntryReader;
using platform::EntryType;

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

class Walk {
 public:
  Walk(DiskAnalysis& record, int depth_limit) : record_(record), depth_limit_(depth_limit) {}

  // One folder at `depth`: its files counted and its sub-folders walked; a sub-folder's failure is
  // dropped, keeping what it gathered.
  std::expected<void, std::string> folder(EntryReader& reader, const fs::path& path, int depth) {
    for (;;) {
      auto entry = reader.next();
      if (!entry) return std::unexpected(fmt::format("Failed to read entry: {}", entry.error()));
      if (!*entry) break;
      const EntryInfo& info = **entry;
      if (info.type == EntryType::Folder) {
        sub_folder(reader, path, info, depth);
      } else if (info.type == EntryType::File) {
        file(path / info.name, info);
      }
      // Links count nowhere, and neither do pipes, sockets and devices: they are not files.
    }
    keep_largest();
    return {};
  }

  // The kept files into the record; their times are written only now, for the 20 that stayed.
  void finish() {
    for (Candidate& kept : largest_)
      record_.largest_files.push_back({std::move(kept.path), kept.size_bytes,
                                       std::move(kept.file_type), modified_text(kept.modified)});
    largest_.clear();
  }

 private:
  void sub_folder(EntryReader& parent, const fs::path& path, const EntryInfo& info, int depth) {
    ++record_.total_dirs;
    if (skipped_by_name(info.name)) return;
    // Beyond the limit a folder is counted by its parent and never opened.
    if (depth + 1 > depth_limit_) return;
    auto child = parent.open_child(info.name);
    if (!child) return;  // unreadable, a link by now, or a kernel interface such as proc
    (void)folder(*child, path / info.name, depth + 1);
  }

  void file(const fs::path& full, const EntryInfo& info) {
    ++record_.total_files;
    record_.total_size_bytes += info.size;
    std::string type = file_type_of(info.name);
    ++record_.file_types[type];
    std::string shown = core::display_text(full);
    if (auto risk = classify_file_risk(info.name, shown))
      record_.suspicious_files.push_back(
          {shown, std::string(risk->reason), std::string(risk->severity)});
    largest_.push_back({std::move(shown), info.size, std::move(type), info.modified_seconds});
  }

  // A running top 20, cut at the end of every folder: the list never grows far beyond it.
  void keep_largest() {
    if (largest_.size() <= 1) return;
    std::ranges::stable_sort(largest_, std::ranges::greater{}, &Candidate::size_bytes);
    if (largest_.size() > kLargestKept) largest_.resize(kLargestKept);
  }

  struct Candidate {
    std::string path;
    std::uint64_t size_bytes;
    std::string file_type;
    std::int64_t modified;
  };

  DiskAnalysis& record_;
  int depth_limit_;
  std::vector<Candidate> largest_;
};

}  // namespace

std::expected<DiskAnalysis, std::string> analyze_directory(const std::string& path) {
  // The system reads a path only up to a NUL, so such a path names a folder nobody asked for.
  std::error_code error;
  const fs::file_status status =
      path.find('\0') == std::string::npos ? fs::status(path, error) : fs::file_status();
  if (path.find('\0') != std::string::npos || error || !fs::exists(status))
    return std::unexpected(fmt::format("Directory does not exist: {}", path));
  if (!fs::is_directory(status))
    return std::unexpected(fmt::format("Path is not a directory: {}", path));

  const bool system = is_system_directory(path);
  DiskAnalysis analysis;
  analysis.path = path;
  if (system) analysis.health_issues.push_back(system_directory_notice());

  auto root = EntryReader::open(path);
  if (!root)
    return std::unexpected(
        fmt::format("Failed to read directory {}: {}", core::display_text(path), root.error()));
  Walk walk(analysis, system ? kSystemDepthLimit : kDepthLimit);
  if (auto walked = walk.folder(*root, fs::path(path), 0); !walked)
    return std::unexpected(walked.error());
  walk.finish();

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
